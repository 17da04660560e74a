no systemd runs as PID 1
