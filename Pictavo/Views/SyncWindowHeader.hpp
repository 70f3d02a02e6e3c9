#pragma once

// The Sync window's header band: the symbol tile, title and subtitle, and the
// step strip when there is one.

#include "Pictavo/Views/SyncWindowContent.hpp"

#include <QWidget>

namespace tavo {

class SyncWindowHeader : public QWidget {
    Q_OBJECT
public:
    explicit SyncWindowHeader(const syncwindow::Header& header, QWidget* parent = nullptr);

    const syncwindow::Header& header() const { return header_; }

private:
    syncwindow::Header header_;
};

}  // namespace tavo
