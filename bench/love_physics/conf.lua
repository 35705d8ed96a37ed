-- The physics benchmark's peer scene: a 640 x 480 window, vsync off, no sound.
function love.conf(t)
  t.window.width = 640
  t.window.height = 480
  t.window.vsync = 0
  t.window.title = "physics bench"
  t.modules.audio = false
  t.modules.sound = false
  t.modules.joystick = false
end
