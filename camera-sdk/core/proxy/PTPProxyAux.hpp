#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "camera-sdk/include/DZSDK/DzDeviceProperty.hpp"
#include "camera-sdk/include/DZSDK/DzError.hpp"
#include "camera-sdk/include/DZSDK/DzTypes.hpp"
#include "camera-sdk/include/DZSDK/IDeviceConnection.hpp"
#include "camera-sdk/portability/XpCriticalSection.hpp"

namespace DZSDK {
class LjLogUtil;
}

// State of a proxy that must survive between property reads and commands:
// the shutter-button pseudo-properties S1 (half press) and S2 (full press)
// with the presses that keep the camera in step with them, the camera's
// remote-control restriction, the captured-image flag, the AF/MF hold and the
// monitoring cipher settings the camera reports. Each group of fields has its
// own recursive lock; only S1 before S2 is ever nested.
class PTPProxyAux {
public:
    static constexpr std::uint32_t kS1Code = 0x1;
    static constexpr std::uint32_t kS2Code = 0x500;

    PTPProxyAux() = default;
    virtual ~PTPProxyAux();
    PTPProxyAux(const PTPProxyAux&) = delete;
    PTPProxyAux& operator=(const PTPProxyAux&) = delete;

    DZSDK::DzError Initialize(DZSDK::IDeviceConnection* connection, DZSDK::LjLogUtil* log);
    void Finalize();

    DZSDK::DzError CreateDevicePropertyS1();
    DZSDK::DzError CreateDevicePropertyS2();
    DZSDK::DzError GetS1(std::shared_ptr<DZSDK::DzDeviceProperty>& out);
    DZSDK::DzError GetS2(std::shared_ptr<DZSDK::DzDeviceProperty>& out);
    DZSDK::DzError SetS1(const DZSDK::DzDeviceProperty* value);
    DZSDK::DzError SetS2(const DZSDK::DzDeviceProperty* value);

    DZSDK::DzError ProcessOnS2Cmd();
    DZSDK::DzError ProcessOffS2Cmd();
    void LockS1();
    void UnlockS1();
    void LockS2();
    void UnlockS2();

    // Whether S1 (S2) exists and its enable flag allows setting; these do not
    // touch the flags, unlike GetS1.
    bool IsS1Settable();
    bool IsS2Settable();
    // Current button states (2 pressed); 0 when the property does not exist.
    std::uint64_t S1State();
    std::uint64_t S2State();

    void SetRemoteCtrlRestriction(bool restricted);
    bool GetForceEnableFlag();
    void SetGetImageFile(bool value);
    bool IsGetImageFile();

    DZSDK::DzError ParseExposureProgramModeAux(std::uint64_t mode);
    bool ToggleAFMFHoldState();

    void SetVenderCodeVersion(std::int32_t version);
    std::uint32_t SecondRequestParameter() const { return secondRequestParameter_; }

    void SetMonitoringCipherType(std::uint8_t type);
    std::uint8_t GetMonitoringCipherType();
    // units: the string's UTF-16 units (count of them given); stored as the
    // count followed by the units.
    void SetMonitoringCipherIV(std::uint8_t count, const std::uint16_t* units);
    void SetMonitoringCipherKey(std::uint8_t count, const std::uint16_t* units);
    // Hands out a copy (count, then the units) when one with a non-zero count
    // is stored; answers whether an array is stored.
    bool GetMonitoringCipherIV(std::vector<std::uint16_t>& out);
    bool GetMonitoringCipherKey(std::vector<std::uint16_t>& out);

    // Presses a button of the camera: the control code with a value, no
    // restriction check.
    virtual DZSDK::DzError sendCommandDevice(std::uint32_t controlCode, DZSDK::DzDataType type,
                                             std::uint64_t value);

private:
    static std::shared_ptr<DZSDK::DzDeviceProperty> makeButtonProperty(std::uint32_t code);
    static bool readable(const std::shared_ptr<DZSDK::DzDeviceProperty>& p);
    static bool settable(const std::shared_ptr<DZSDK::DzDeviceProperty>& p);
    static bool pressed(const std::shared_ptr<DZSDK::DzDeviceProperty>& p);
    void markS1(std::uint64_t state, bool onlyWhenSettable);
    void markS2(std::uint64_t state);
    static void storeCipher(std::vector<std::uint16_t>& target, bool& stored, std::uint8_t count,
                            const std::uint16_t* units);

    DZSDK::IDeviceConnection* connection_ = nullptr;
    DZSDK::LjLogUtil* log_ = nullptr;
    XpCriticalSection s1Lock_;
    XpCriticalSection s2Lock_;
    std::shared_ptr<DZSDK::DzDeviceProperty> s1_;
    std::shared_ptr<DZSDK::DzDeviceProperty> s2_;
    XpCriticalSection holdLock_;
    bool afmfHold_ = false;
    XpCriticalSection imageLock_;
    bool getImageFile_ = false;
    std::uint64_t exposureProgramMode_ = 1;
    XpCriticalSection restrictionLock_;
    bool forceEnable_ = false;
    std::uint32_t secondRequestParameter_ = 0;
    std::int32_t vendorCodeVersion_ = 0;
    XpCriticalSection cipherTypeLock_;
    std::uint8_t cipherType_ = 0;
    XpCriticalSection ivLock_;
    std::vector<std::uint16_t> iv_;
    bool ivStored_ = false;
    XpCriticalSection keyLock_;
    std::vector<std::uint16_t> key_;
    bool keyStored_ = false;
};
