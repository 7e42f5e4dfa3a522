// What the mouse drag tells apart: objects placed in viewport units.
#pragma once

class MDL_Object;

// Texts, images and polylines: 2-D objects whose world coordinates are
// viewport units.
bool CTRL_isOverlay(const MDL_Object* object);
