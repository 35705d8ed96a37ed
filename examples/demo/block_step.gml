if (x < 0 || x > room_width - 32) hspeed = -hspeed;
if (y < 0 || y > room_height - 32) vspeed = -vspeed;
