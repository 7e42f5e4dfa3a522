// How tests put a controller into a state that no operation of its own
// reaches in a few steps (a platform other than Windows, a client size
// without the resize that tells the scripts). Only tests link this.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "controller/ctrl_generic.h"

class CTRL_TestSeam {
 public:
  // The bytes become the package as they are: no signature or config check.
  static void givePackage(CTRL_Generic& c, std::unique_ptr<ByteBuffer> package);
  static void setPackageName(CTRL_Generic& c, const std::string& name);
  static void setPlatform(CTRL_Generic& c, int32_t platform);
  // The client size alone: no renderer reset, no aspect change.
  static void setClientSize(CTRL_Generic& c, double width, double height);
};
