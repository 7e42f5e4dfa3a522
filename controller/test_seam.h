// How tests and benchmarks put a controller into a state that no operation
// of its own reaches in a few steps (a platform other than Windows, a client
// size without the resize that tells the scripts). Built into its own
// library (controller/testing/), never linked into the player.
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
  // Where the content is in its life, set without running it there.
  static void setLoadState(CTRL_Generic& c, int32_t state);
  static void markStarted(CTRL_Generic& c);  // the script start has been tried
  static void markRunning(CTRL_Generic& c);  // started, load state 3
  // Stopped as by a failure, but nothing else of what fail does.
  static void markStopped(CTRL_Generic& c);
  // The frame timer runs and last read the counter `seconds` ago, so that
  // the next update's time step is about that long. False when the counter
  // cannot be read (the timer then runs with its last reading).
  static bool elapse(CTRL_Generic& c, double seconds);
  // The current frame's time step, as if an update had measured it.
  static void setTimeStep(CTRL_Generic& c, double dt);
  // One entry of the current key states (1 down, 0 up), without an event.
  static void setKey(CTRL_Generic& c, int code, uint8_t state);
  // The loading screen's dots and when they last moved.
  static void setLoadingDots(CTRL_Generic& c, int32_t dots, double counterTime);
  // The mouse as picking and the buttons would leave it, without a pick.
  static void setPicked(CTRL_Generic& c, MDL_Object* picked);
  static void setHovered(CTRL_Generic& c, MDL_Object* hovered);
  static void setLeftButton(CTRL_Generic& c, bool down);
  // The window mouse moved from `from` to `to`, not yet mapped into a
  // viewport or picked.
  static void setMouseMove(CTRL_Generic& c, const double from[2], const double to[2]);
  static void setViewportMouse(CTRL_Generic& c, double x, double y, double depth);
  // Takes a record off the controller's list without freeing it or
  // retiring it: the caller frees it. False when it was not on the list.
  static bool takeBack(CTRL_Generic& c, Scene* scene);
  static bool takeBack(CTRL_Generic& c, ModelsSet* set);
  static bool takeBack(CTRL_Generic& c, SoundRecord* sound);
  static void setPlatform(CTRL_Generic& c, int32_t platform);
  // The client size alone: no renderer reset, no aspect change.
  static void setClientSize(CTRL_Generic& c, double width, double height);
};
