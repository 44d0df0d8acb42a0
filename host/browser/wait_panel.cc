// Wait panel visibility and placement.
#include "host/browser/wait_panel.h"

#include <algorithm>

namespace vmx::host {

// Only the two listed events change the state; a value outside the enum falls through the switch
// and keeps `visible` as it was.
bool WaitPanelVisibleAfter(bool visible, PageEvent event) {
  switch (event) {
    case PageEvent::kTopLevelNavigationStarted:
      return true;
    case PageEvent::kDocumentCompleted:
      return false;
  }
  return visible;
}

PanelRect WaitPanelPlacement(int area_width) {
  // Integer division rounds toward zero: width 1001 gives centre 500 and x 400, and width 150
  // gives x 75 - 100 = -25.
  int centre = area_width / 2;
  return {centre - kWaitPanelWidth / 2, 0, kWaitPanelWidth, kWaitPanelHeight};
}

PanelRect CompilePanelPlacement(int area_width, int natural_width, int natural_height) {
  int width = std::max(kWaitPanelWidth, natural_width);
  return {area_width / 2 - width / 2, 0, width, std::max(kWaitPanelHeight, natural_height)};
}

}  // namespace vmx::host
