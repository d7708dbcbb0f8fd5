#!/bin/sh
# SPDX-FileCopyrightText: 2026 the Velmora authors
# SPDX-License-Identifier: MIT
# onscreen.sh SCREEN WORKAREA PROGRAM...: runs PROGRAM on a virtual X display
# of its own, SCREEN (WIDTHxHEIGHT) pixels, whose desktop leaves windows the
# work area WORKAREA ("x,y,width,height": what panels and taskbars leave, as
# a window manager announces it in _NET_WORKAREA). The desktop's scale is
# the caller's business (testscale.h).
# The server keeps the work area after xprop leaves (-noreset): by default
# it starts afresh whenever its last client goes.
set -eu
screen=$1 workarea=$2
shift 2
exec xvfb-run -a -s "-screen 0 ${screen}x24 -nolisten tcp -noreset" sh -c '
  xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA "$0"
  exec "$@"' "$workarea" "$@"
