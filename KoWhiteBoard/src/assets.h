#pragma once

// Registers the tool bar and popup pictures (":/assets/..."). The shared
// library registers them when it loads; code linking the static core calls
// this once before building widgets.
void InitWhiteboardAssets();
