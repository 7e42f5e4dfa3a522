#include "controller/ctrl_generic.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "assets/assets.h"
#include "controller/perf_counter.h"
#include "controller/script_engine.h"
#include "controller/video_stream.h"
#include "core/assert.h"
#include "core/debug_log.h"
#include "model/camera.h"
#include "model/object.h"
#include "model/scene.h"
#include "model/sound.h"
#include "view/sound.h"

namespace {

int32_t g_liveControllers = 0;

// What the failure screen says, by the load state the failure happened in.
const char* failureTextFor(int32_t loadState) {
  switch (loadState) {
    case 0:
      return "Error opening the file, the file is corrupted.\nPlease check with your content provider.";
    case 1:
      return "You are trying to open a file not compatible with your player.";
    case 2:
      return "Error loading the file.\nPlease check with your content provider.";
    default:
      return "Error running the file.\nPlease check with your content provider.";
  }
}

// A deleted record leaves its list for the retired list; false when it was
// not on the list.
template <class Record>
bool retireFrom(PtrArray<Record>& list, CTRL_RetiredList& retired, Record* record) {
  if (!record || !list.removeFirst(record)) return false;
  retired.add(record);
  return true;
}

template <class T>
void deleteAll(PtrArray<T>& list) {
  for (T* item : list) delete item;
  list.freeStorage();
}

}  // namespace

void CTRL_destroyImageSource(ImageSource* source) { delete source; }

int32_t CTRL_Generic::liveControllers() { return g_liveControllers; }

void CTRL_ResourceLists::clear() {
  deleteAll(viewports);
  deleteAll(scenes);
  deleteAll(modelsSets);
  deleteAll(soundRecords);
  for (ImageSource* source : imageSources) CTRL_destroyImageSource(source);
  imageSources.freeStorage();
  deleteAll(videoStreams);
  deleteAll(fonts);
  retired.clear();
}

CTRL_Generic::CTRL_Generic(std::unique_ptr<CTRL_ScriptEngine> scriptEngine, std::unique_ptr<VIEW_Generic> view,
                           std::unique_ptr<VIEW_Sound> output)
    : renderer_(std::move(view)), soundOutput_(std::move(output)), engine_(std::move(scriptEngine)) {
  CTRL_readCounter(&clock_.lastCounterTime);
  CTRL_readCounter(&loadingScreen_.counterTime);
  if (engine_) engine_->setController(this);
  platform_ = 1;  // ENV_WINDOWS
  clock_.dt = 0;
  contentAspect_ = 0.75;
  // Texts and the failure screen always have a font: the built-in face, which
  // takes this controller's first resource id.
  defaultFont_ =
      std::make_unique<FontRecord>("default", vs_default_font, static_cast<int32_t>(vs_default_font_size), false);
  acceleration_ = Vec3(0, 0, -1);
  ++g_liveControllers;
}

CTRL_Generic::~CTRL_Generic() {
  // The outputs go first: nothing is mixed or drawn from what follows.
  soundOutput_.reset();
  renderer_.reset();
  // Resources go before the engine, so every proxy has lost its model by the
  // time the script state closes.
  currentViewport_ = nullptr;
  mouse_.picked = mouse_.hovered = nullptr;
  resources_.clear();
  // The package is gone from here on, but its bytes outlive the script
  // state: a stored member a script still has open points into them, and a
  // closing script's __gc may read it.
  std::unique_ptr<ByteBuffer> packageBytes = std::move(package_);
  defaultFont_.reset();
  engine_.reset();
  packageBytes.reset();
  dropLoadingScreen();
  --g_liveControllers;
}

void CTRL_Generic::setRenderer(std::unique_ptr<VIEW_Generic> view) { renderer_ = std::move(view); }

void CTRL_Generic::setSoundOutput(std::unique_ptr<VIEW_Sound> output) { soundOutput_ = std::move(output); }

void CTRL_Generic::dropSoundOutput() {
  if (!soundOutput_) return;
  soundOutput_->pause();
  soundOutput_.reset();
}

void CTRL_Generic::setBackgroundColor(const double color[4]) {
  for (int i = 0; i < 4; ++i) backgroundColor_[i] = color[i];
}

int32_t CTRL_Generic::registerDevice(int32_t, int32_t, int32_t) { return 0; }
int32_t CTRL_Generic::sendToDevice(int32_t, const uint8_t*, int32_t) { return 0; }
void CTRL_Generic::setCursor(int32_t) {}
void CTRL_Generic::warpCursor(void*, const double*) {}
void CTRL_Generic::openURL(const char*) {}
void CTRL_Generic::getLanguage(char* out) {
  if (out) out[0] = '\0';
}

void CTRL_Generic::fail(const char* format, ...) {
  if (load_.stopped) return;
  load_.stopped = true;
  // No sound after a failure: the output stops its buffer and goes.
  dropSoundOutput();
  // The screen shows only a fixed text; the log keeps the reason (a script
  // error's file and line) for the content's author.
  char reason[1024];
  va_list args;
  va_start(args, format);
  if (!format || vsnprintf(reason, sizeof reason, format, args) < 0) reason[0] = '\0';
  va_end(args);
  debugPrintf("%s", reason);
  load_.failureText = failureTextFor(load_.state);
}

const char* CTRL_Generic::packageLabel() const { return packageName_.empty() ? "package" : packageName_.c_str(); }

bool CTRL_Generic::dispatchEvent(const Event& event) {
  if (event.type == EVENT_KEY_DOWN || event.type == EVENT_KEY_UP) {
    // Virtual-key codes index the 256 key states; anything else has no entry.
    if (event.code >= 0 && event.code < 256) keys_.current[event.code] = event.type == EVENT_KEY_DOWN ? 1 : 0;
  }
  if (load_.stopped) return false;
  if (currentViewport_ && LMP_fireCallback(currentViewport_->proxy, engine_.get(), CB_EVENT, &event)) return true;
  return engine_ ? engine_->onEvent(event) : false;
}

void CTRL_Generic::deleteObject(MDL_Object* object) {
  if (!object) return;
  // Children go before their parent, deepest first. The objects whose
  // children are being deleted wait on a stack of our own, so that a chain
  // of any depth goes in time linear in its length.
  std::vector<MDL_Object*> pending;
  for (MDL_Object* o = object;;) {
    if (MDL_Object* child = o->firstChild()) {
      pending.push_back(o);
      o = child;
      continue;
    }
    deleteLeaf(o);
    if (pending.empty()) break;
    MDL_Object* up = pending.back();
    pending.pop_back();
    // The leaf has left its parent's child list, or the loop would meet it again.
    VS_ASSERT(up->firstChild() != o);
    o = up;
  }
}

void CTRL_Generic::deleteLeaf(MDL_Object* object) {
  // It still names its parent until the purge, but leaves its child list.
  object->unlinkFromParent();
  object->pendingDelete = 1;
  if (object->type == OBJECT_CAMERA || object->type == OBJECT_MIKE) {
    for (Viewport* v : resources_.viewports) {
      if (static_cast<MDL_Object*>(v->camera) == object)
        v->camera = nullptr;
      else if (static_cast<MDL_Object*>(v->mike) == object)
        v->mike = nullptr;
    }
    return;
  }
  if (object == mouse_.picked) {
    mouse_.picked = nullptr;
    mouse_.leftButton = false;
    setCursor(3);
  }
  if (object == mouse_.hovered) pick();
}

void CTRL_Generic::letGoOfFlagged() {
  auto flagged = [](const MDL_Object* o) { return o && o->pendingDelete; };
  for (Viewport* v : resources_.viewports) {
    VS_ASSERT(v);
    if (flagged(v->camera)) v->camera = nullptr;
    if (flagged(v->mike)) v->mike = nullptr;
  }
  if (flagged(mouse_.picked)) {
    mouse_.picked = nullptr;
    mouse_.leftButton = false;
  }
  if (flagged(mouse_.hovered)) mouse_.hovered = nullptr;
}

bool CTRL_Generic::deleteViewport(Viewport* viewport) {
  VS_ASSERT(viewport);
  if (!resources_.viewports.removeFirst(viewport)) return false;
  if (currentViewport_ == viewport) currentViewport_ = nullptr;
  delete viewport;  // the proxy link releases the proxy
  return true;
}

bool CTRL_Generic::adopt(Scene* scene) { return resources_.scenes.append(scene); }
bool CTRL_Generic::adopt(Viewport* viewport) { return resources_.viewports.append(viewport); }
bool CTRL_Generic::adopt(VideoStream* stream) { return resources_.videoStreams.append(stream); }
bool CTRL_Generic::adopt(ImageSource* source) { return resources_.imageSources.append(source); }
bool CTRL_Generic::adopt(FontRecord* font) { return resources_.fonts.append(font); }

bool CTRL_Generic::retire(FontRecord* font) { return retireFrom(resources_.fonts, resources_.retired, font); }
bool CTRL_Generic::retire(SoundRecord* sound) { return retireFrom(resources_.soundRecords, resources_.retired, sound); }
bool CTRL_Generic::retire(ModelsSet* set) { return retireFrom(resources_.modelsSets, resources_.retired, set); }

bool CTRL_Generic::deleteVideoStream(VideoStream* stream) {
  if (!stream || !resources_.videoStreams.removeFirst(stream)) return false;
  // The renderer's texture of the picture goes at the next frame, through a
  // stand-in record with the same id.
  if (ImageSource* forget = new (std::nothrow) ImageSource) {
    forget->id = stream->image.id;
    forget->rawPixels = true;
    forget->releasePending = true;
    if (!resources_.imageSources.append(forget)) delete forget;
  }
  stream->destroy();  // clears the proxies of the stream, its texture and its sample
  // Materials and sound objects may still point at its picture and sound
  // records, now empty: the record waits for the controller to go.
  resources_.retired.add(stream);
  return true;
}

Scene* CTRL_Generic::getScene() {
  if (!currentViewport_ || !currentViewport_->camera) return nullptr;
  return static_cast<MDL_Object*>(currentViewport_->camera)->scene();
}

Vec3& CTRL_Generic::getPickPointWorld(Vec3& out) {
  if (!mouse_.picked) return out;
  const RigidTransform& world = mouse_.picked->getWorld();
  out = world.basis * mouse_.pickPosition + world.position;
  return out;
}

void CTRL_Generic::dropLoadingScreen() {
  loadingScreen_.image.reset();
  loadingScreen_.imageSource.reset();
}

void CTRL_KeyStates::swap() {
  std::swap(current, previous);
  memcpy(current, previous, sizeof a);
}

void CTRL_Generic::finishLoading() {
  clock_.dt = 0.0;
  dropLoadingScreen();
  load_.state = 3;
}

void CTRL_Generic::setLanguage(const char* code) {
  if (code && strlen(code) < sizeof language_) strcpy(language_, code);
}
