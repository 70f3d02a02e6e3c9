#pragma once

// A camera's first connection: the host-key fingerprint it presented, shown
// exactly as received so the user can compare it with the camera's own screen.
// Trusting it is the footer's "Trust and Connect".

#include <QWidget>

#include <string>

namespace tavo {

class TrustPane : public QWidget {
    Q_OBJECT
public:
    TrustPane(const std::string& cameraName, const std::string& fingerprint, QWidget* parent = nullptr);
};

}  // namespace tavo
