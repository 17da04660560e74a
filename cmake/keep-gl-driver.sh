# Sourced by the X server runners. In sanitizer builds (KM_KEEP_GL_DRIVER=1)
# Mesa's driver is loaded with the program and every process it starts, so
# closing a GL display no longer unloads it: what the driver keeps for the
# process stays where the leak checker sees it. Unloaded, its blocks would be
# reported from an unknown module, which no suppression can name.
if [ "${KM_KEEP_GL_DRIVER:-0}" = "1" ]; then
  km_gl_driver=/usr/lib/$(uname -m)-linux-gnu/dri/swrast_dri.so
  if [ -e "$km_gl_driver" ]; then
    export LD_PRELOAD="$km_gl_driver${LD_PRELOAD:+:$LD_PRELOAD}"
    # The driver now comes before the sanitizer's runtime in the load order;
    # the runtime still comes before the C library, which is what it needs.
    export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
  fi
fi
