# SPDX-FileCopyrightText: 2026 the Velmora authors
# SPDX-License-Identifier: MIT

# shellcheck shell=bash
# Sourced by the scripts that report how long something took.
# duration SECONDS: "42 s", "7 min 05 s", "1 h 07 min", as people read it.
duration() {
  local s=$1
  if ((s < 60)); then
    printf '%d s' "$s"
  elif ((s < 3600)); then
    printf '%d min %02d s' $((s / 60)) $((s % 60))
  else
    printf '%d h %02d min' $((s / 3600)) $((s % 3600 / 60))
  fi
}
