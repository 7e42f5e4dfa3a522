/*
 * Writes a controller's private package, package name, platform and client size directly, skipping
 * the checks and side effects its own operations would run.
 */
#include "support/ctrl_test_seam.h"

#include <utility>

void CTRL_TestSeam::givePackage(CTRL_Generic& c, std::unique_ptr<ByteBuffer> package) { c.package_ = std::move(package); }

void CTRL_TestSeam::setPackageName(CTRL_Generic& c, const std::string& name) { c.packageName_ = name; }

void CTRL_TestSeam::setPlatform(CTRL_Generic& c, int32_t platform) { c.platform_ = platform; }

void CTRL_TestSeam::setClientSize(CTRL_Generic& c, double width, double height) {
  c.clientWidth_ = width;
  c.clientHeight_ = height;
}
