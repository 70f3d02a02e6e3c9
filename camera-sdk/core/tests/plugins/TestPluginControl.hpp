#pragma once

// Shared between the test plug-ins and the tests: a test opens the same
// plug-in file as the core (one mapping, one state) and drives it through
// the exported TestPlugin_Control.
#include <cstdint>

#include "camera-sdk/include/DZSDK/CameraObjectInfo.hpp"

struct TestPluginControl {
  static constexpr int kMaxRecords = 8;
  static constexpr int kIdSize = 696;

  int initCalls;
  int releaseCalls;
  int enumCalls;
  int releaseEnumCalls;
  int fingerprintCalls;

  // What EnumCameraObjects answers: copies of these records, each with a
  // heap copy of ids[i] (idSizes[i] bytes) as its identifier.
  DZSDK::CameraObjectInfo records[kMaxRecords];
  std::uint8_t ids[kMaxRecords][kIdSize];
  std::uint32_t idSizes[kMaxRecords];
  std::uint32_t recordCount;
  std::uint8_t lastWaitTime;
  std::uint8_t lastFlag;

  // What GetFingerprint answers.
  char fingerprint[512];
  std::uint32_t reportedLength;
  std::uint32_t fingerprintResult;
  std::uint32_t lastIpv4;
  std::uint16_t lastPort;
  std::uint32_t lastBufferSize;
};

using TestPluginControlFunc = TestPluginControl* (*)();
inline constexpr const char* kTestPluginControlName = "TestPlugin_Control";
