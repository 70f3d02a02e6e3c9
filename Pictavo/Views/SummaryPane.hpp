#pragma once

// The result of a finished pass: one symbol, a headline, a paragraph and a row
// of counts, all from SummaryContent.

#include "Pictavo/Models/SyncFlowPurpose.hpp"
#include "Pictavo/Models/SyncFlowSummary.hpp"
#include "Pictavo/Views/SummaryContent.hpp"

#include <QWidget>

#include <string>

namespace tavo {

class SummaryPane : public QWidget {
    Q_OBJECT
public:
    SummaryPane(const SyncFlowPurpose& purpose, const SyncFlowSummary& summary, const std::string& destinationName,
                const std::string& cameraName, QWidget* parent = nullptr);

    const SummaryContent& content() const { return content_; }

private:
    SummaryContent content_;
};

}  // namespace tavo
