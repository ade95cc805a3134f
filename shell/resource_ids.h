// The identifiers of the library's resources, the same on every platform.
#pragma once

#include <cstdint>

namespace zeb::res {

inline constexpr std::int32_t kManufacturerIcon = 100;
inline constexpr std::int32_t kDeviceIcon = 101;
inline constexpr std::int32_t kManufacturerString = 1000;
inline constexpr std::int32_t kTypeLibId = 1;
inline constexpr std::int32_t kVersionId = 1;
inline constexpr std::int32_t kIidId = 1;

}  // namespace zeb::res
