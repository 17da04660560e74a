#pragma once
// The side panels' style sheets and pictures live in the static core's
// resources; each panel calls this before it reads them (once is enough).
void InitPanelResources();
