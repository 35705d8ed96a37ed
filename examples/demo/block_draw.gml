draw_set_colour(c_orange);
draw_rectangle(x, y, x + 32, y + 32, false);
