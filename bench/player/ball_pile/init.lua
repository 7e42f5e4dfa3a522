-- The player's pile of balls, as bench/physics_scenes.h builds meshballpile2000:
-- 2,000 balls of radius 0.4 in four layers 1.0 apart (25 x 20 a layer),
-- each place jittered by the bench's own generator, dropped onto the floor.
-- The models set is the demo's scene.xml.
--
-- The frame rate is taken from CB_UPDATE's time while the pile collapses
-- (0.5 s to 6 s of its time), one line a second, then "ball_pile: done". A
-- frame's time is held at 0.1 s: a line that counts frames so held ran
-- slower than its figure says. bench/player/fps runs this in the player
-- under Xvfb.

local kColumns, kRows, kLayers, kRadius = 25, 20, 4, 0.4
local kFrom, kTo, kWindow = 0.5, 6.0, 1.0

local clock, frames, seconds, held, shortest, longest = 0, 0, 0, 0, math.huge, 0
local done = false

-- The bench's generator: seed = seed * 1103515245 + 12345 (mod 2^32),
-- worked in parts small enough for Lua's numbers to hold exactly.
local seed = 2024
local function jitter()
  local low, high = seed % 65536, math.floor(seed / 65536)
  seed = (low * 1103515245 + ((high * 1103515245) % 65536) * 65536 + 12345) % 4294967296
  return ((math.floor(seed / 65536) % 32768) / 32768.0 - 0.5) * 0.2
end

local function report()
  io.write(string.format("ball_pile: %.1f s to %.1f s, %d frames in %.2f s, %.1f fps (frames %.1f to %.1f ms, %d held at 0.1 s)",
                         clock - seconds, clock, frames, seconds, frames / seconds, shortest * 1e3, longest * 1e3, held))
  frames, seconds, held, shortest, longest = 0, 0, 0, math.huge, 0
end

local function update(dt)
  if done then return end
  clock = clock + dt
  if clock <= kFrom then return end
  frames, seconds = frames + 1, seconds + dt
  if dt >= 0.0999 then held = held + 1 end
  shortest, longest = math.min(shortest, dt), math.max(longest, dt)
  if seconds >= kWindow or clock >= kTo then report() end
  if clock >= kTo then
    done = true
    io.write("ball_pile: done")
  end
end

function startup()
  local scene = newScene()
  local models = newModelsSet("scene.xml")
  local floor = newMesh(scene, models:get("floor"))
  floor:setScale(v3(kColumns / 20 + 0.5, kRows / 20 + 0.5, 1))
  floor:setPosition(v3((kColumns - 1) / 2, (kRows - 1) / 2, 0))
  for layer = 0, kLayers - 1 do
    for i = 0, kColumns - 1 do
      for j = 0, kRows - 1 do
        local x = i + jitter()
        local y = j + jitter()
        local z = 0.5 + layer + jitter() * 0.5
        local body = newRigidBody(scene)
        newMesh(body, models:get("ball")):setScale(v3(kRadius, kRadius, kRadius))
        body:setPosition(v3(x, y, z))
      end
    end
  end
  for _, name in ipairs({"sun", "fill"}) do
    local lamp = newLamp(scene, models:get(name))
    lamp:setShadow(false)
    lamp:setAmbientColor(color(0.2, 0.2, 0.2, 1))
  end

  -- Above the middle of the near side, looking down on the pile.
  local camera = newCamera(scene)
  camera:setBasis(m33(v3(1, 0, 0), v3(0, 0.6, 0.8), v3(0, -0.8, 0.6)))
  camera:setPosition(v3((kColumns - 1) / 2, -12, 18))
  camera:setFOV(72)
  camera:setFarZ(200)
  local view = newViewport(0, 0, 1, getAspectRatio())
  view:setCamera(camera)
  view:setBackgroundColor(color(0.12, 0.16, 0.24, 1))
  setCallback(CB_UPDATE, update)
  io.write(string.format("ball_pile: %d balls", kColumns * kRows * kLayers))
end
