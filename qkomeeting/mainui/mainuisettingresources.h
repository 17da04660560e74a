#pragma once

// Registers the settings and upgrade windows' style sheets and pictures
// (and the shared ones they build on); safe to call any number of times.
void InitSettingResources();
