#pragma once

#include <cstdint>

namespace DZSDK {

// Kind of link a session or descriptor uses: 1 for the network plug-in.
enum VoDederorType : std::uint32_t {
  VoDederorType_Other = 0,
  VoDederorType_Network = 1,
};

}  // namespace DZSDK
