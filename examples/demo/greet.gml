show_debug_message("Hello from the demo");
