// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// The Wayland back end as the native program's module: its one entry,
// which answers only where a compositor does.
#include "native_module.h"
#include "native_program.h"
#include "wayland_backend.h"

extern "C" __attribute__((visibility("default"))) forms::Backend* linedraw_backend_open(
    std::span<const std::uint8_t> resources, std::string& error) {
  forms::useNativeResourceSection(resources);
  auto connection = forms::WaylandConnection::open(error);
  if (!connection) return nullptr;
  return new forms::WaylandBackend(std::move(connection));
}

static_assert(std::is_same_v<decltype(&linedraw_backend_open), forms::NativeBackendOpen>);
