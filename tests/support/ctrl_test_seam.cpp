#include "support/ctrl_test_seam.h"

void CTRL_TestSeam::setPlatform(CTRL_Generic& c, int32_t platform) { c.platform_ = platform; }

void CTRL_TestSeam::setClientSize(CTRL_Generic& c, double width, double height) {
  c.clientWidth_ = width;
  c.clientHeight_ = height;
}
