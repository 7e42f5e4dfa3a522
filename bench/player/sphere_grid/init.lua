-- 4,000 spheres of radius 0.4 resting on the floor in an 80 x 50 grid 1.0
-- apart, lit by the demo's sun and fill light without shadows and seen from
-- above the grid's near side: a frame draws 4,000 meshes of one material.
-- The models set is the demo's scene.xml.
--
-- The frame rate is taken from CB_UPDATE's time, first with every body
-- awake (they never go still), then with all of them still, when a frame is
-- mostly its drawing. After a second or two to settle, every two seconds of
-- frames give one line; "sphere_grid: done" follows the last.
-- bench/player/fps runs this in the player under Xvfb; bench_render draws
-- the same scene (the viewport in the global `view`).

local kColumns, kRows, kRadius = 80, 50, 0.4
local kWindow, kReports = 2.0, 4
local phases = {{name = "awake", settle = 2.0}, {name = "still", settle = 1.0}}

local bodies = {}
local phase, clock, reports = 1, 0, 0
local frames, seconds, shortest, longest = 0, 0, math.huge, 0

local function update(dt)
  local p = phases[phase]
  if not p then return end
  clock = clock + dt
  if clock <= p.settle then return end
  frames, seconds = frames + 1, seconds + dt
  shortest, longest = math.min(shortest, dt), math.max(longest, dt)
  if seconds < kWindow then return end
  reports = reports + 1
  io.write(string.format("sphere_grid: %s, %d frames in %.2f s, %.1f fps (frames %.1f to %.1f ms)", p.name,
                         frames, seconds, frames / seconds, shortest * 1e3, longest * 1e3))
  frames, seconds, shortest, longest = 0, 0, math.huge, 0
  if reports < kReports then return end
  phase, clock, reports = phase + 1, 0, 0
  if phase > #phases then
    io.write("sphere_grid: done")
    return
  end
  for _, body in ipairs(bodies) do body:setStill(true) end
end

function startup()
  local scene = newScene()
  local models = newModelsSet("scene.xml")
  local floor = newMesh(scene, models:get("floor"))
  floor:setScale(v3(kColumns / 20 + 0.5, kRows / 20 + 0.5, 1))
  floor:setPosition(v3((kColumns - 1) / 2, (kRows - 1) / 2, 0))
  for i = 0, kColumns - 1 do
    for j = 0, kRows - 1 do
      local body = newRigidBody(scene)
      newMesh(body, models:get("ball")):setScale(v3(kRadius, kRadius, kRadius))
      body:setPosition(v3(i, j, kRadius))
      body:setStillDelay(1e9)
      bodies[#bodies + 1] = body
    end
  end
  for _, name in ipairs({"sun", "fill"}) do
    local lamp = newLamp(scene, models:get(name))
    lamp:setShadow(false)
    lamp:setAmbientColor(color(0.2, 0.2, 0.2, 1))
  end

  -- Above the middle of the near side, looking down the grid at 37 degrees.
  local camera = newCamera(scene)
  local z = v3(0, -0.8, 0.6)
  camera:setBasis(m33(v3(1, 0, 0), v3(0, 0.6, 0.8), z))
  camera:setPosition(v3((kColumns - 1) / 2, -28, 44))
  camera:setFOV(72)
  camera:setFarZ(200)
  view = newViewport(0, 0, 1, getAspectRatio())
  view:setCamera(camera)
  view:setBackgroundColor(color(0.12, 0.16, 0.24, 1))
  setCallback(CB_UPDATE, update)
  io.write(string.format("sphere_grid: %d spheres", kColumns * kRows))
end
