#pragma once
// The application's own style sheet, set before any widget is built (a sheet
// set later polishes every widget made before it again).
inline const char kAppStyleSheet[] = "QPushButton, QCheckBox { outline: none }";
