-- N falling boxes on a static floor, stepped and read back each frame: the scene the runner's
-- physics benchmark plays. One metre is 10 pixels; gravity 10 m/s^2 down; boxes of 10 x 10
-- pixels (1 m) with density 0.5, friction 0.2 and restitution 0.1 in columns of 15 pixels
-- spacing (40 a row) and rows 14 pixels apart from (20, 20); the floor is 640 x 20 pixels
-- centred at (320, 470) with the same friction and restitution. Each frame is one step of
-- 1/60 s with 10 velocity and 10 position iterations, then every box's position and angle are
-- read back, as the runner writes them to its instances.
-- Arguments: boxes, measured frames, warm-up frames. Prints
-- "frames<TAB>boxes<TAB>seconds<TAB>mean y<TAB>awake<TAB>lowest centre" and quits.
-- Nothing is drawn, as in the runner's scene: the figures are the step and the read-back.
local n, frames, warm = 1000, 290, 10
local world
local bodies, xs, ys, angles = {}, {}, {}, {}

function love.load(args)
  n = tonumber(args[1]) or n
  frames = tonumber(args[2]) or frames
  warm = tonumber(args[3]) or warm
  love.physics.setMeter(10)
  world = love.physics.newWorld(0, 10 * 10, true)
  local floor = love.physics.newBody(world, 320, 470, "static")
  local f = love.physics.newFixture(floor, love.physics.newRectangleShape(640, 20), 0)
  f:setFriction(0.2)
  f:setRestitution(0.1)
  local box = love.physics.newRectangleShape(10, 10)
  for i = 1, n do
    local k = i - 1
    local b = love.physics.newBody(world, 20 + (k % 40) * 15, 20 + math.floor(k / 40) * 14, "dynamic")
    local bf = love.physics.newFixture(b, box, 0.5)
    bf:setFriction(0.2)
    bf:setRestitution(0.1)
    bodies[i] = b
  end
end

local function readBack()
  for i = 1, n do
    local b = bodies[i]
    xs[i], ys[i] = b:getPosition()
    angles[i] = b:getAngle()
  end
end

-- The figures both sides print: the mean height of the boxes, how many are awake, and the
-- largest y (the lowest box centre) as a sign that none fell through the floor.
local function summary()
  local sum, awake, lowest = 0, 0, -math.huge
  for i = 1, n do
    sum = sum + ys[i]
    if bodies[i]:isAwake() then awake = awake + 1 end
    if ys[i] > lowest then lowest = ys[i] end
  end
  return sum / n, awake, lowest
end

-- The frame loop without the default loop's millisecond sleep or drawing: frames as fast as
-- they step.
function love.run()
  love.load(love.arg.parseGameArguments(arg))
  local frame, started = 0, 0
  return function()
    love.event.pump()
    for name in love.event.poll() do
      if name == "quit" then return 0 end
    end
    world:update(1 / 60, 10, 10)
    readBack()
    frame = frame + 1
    if frame == warm then started = love.timer.getTime() end
    if frame == warm + frames then
      local seconds = love.timer.getTime() - started
      local mean, awake, lowest = summary()
      io.write(string.format("%d\t%d\t%.6f\t%.3f\t%d\t%.3f\n", frames, world:getBodyCount() - 1, seconds,
        mean, awake, lowest))
      io.flush()
      return 0
    end
  end
end
