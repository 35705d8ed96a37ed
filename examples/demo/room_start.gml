greet();
if (audio_play_sound(snd_hello, 1, false) >= 300000) show_debug_message("Tone playing");
