/*
 * Builds the Logging settings pane in three group boxes and routes every control to the
 * LoggingModel it is given. Clicks call the model. LoggingModel::changed and each showing of the
 * pane run refresh, which derives the pane's state through SettingsPaneTexts::loggingPane from the
 * model and the current system time, so no control keeps a value of its own. Sending opens a
 * SendLogsSheet on the same model after clearing the previous result, and the reference from that
 * result can then be copied through copyToClipboard.
 */
#include "Pictavo/Views/LoggingPane.hpp"

#include "Pictavo/Models/LoggingModel.hpp"
#include "Pictavo/Models/SettingsPaneTexts.hpp"
#include "Pictavo/Views/CommonWidgets.hpp"
#include "Pictavo/Views/SendLogsSheet.hpp"
#include "TavoLogging/LogDuration.hpp"
#include "TavoRuntime/Clock.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavo {
namespace {

// Makes the pane's smaller buttons by scaling the default font to 90 percent; a 13-point font
// becomes 11.7 points.
QPushButton* paneButton(const QString& text, const char* name, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    QFont font = button->font();
    font.setPointSizeF(font.pointSizeF() * 0.9);
    button->setFont(font);
    return button;
}

}  // namespace

LoggingPane::LoggingPane(LoggingModel& logging, std::shared_ptr<UserDefaults> defaults, QWidget* parent)
    : QWidget(parent), logging_(logging), defaults_(std::move(defaults)) {
    setObjectName("loggingPane");
    // The default clears the system clipboard before placing the text on it.
    copyToClipboard = [](const QString& text) {
        QClipboard* clipboard = QApplication::clipboard();
        clipboard->clear();
        clipboard->setText(text);
    };

    auto* layout = new QVBoxLayout(this);

    auto* logSection = new QGroupBox("Logging", this);
    auto* logLayout = new QVBoxLayout(logSection);
    enabled_ = new QCheckBox("Keep a detailed log", logSection);
    enabled_->setObjectName("keepLog");
    logLayout->addWidget(enabled_);
    logLayout->addWidget(secondaryLabel(QString::fromStdString(SettingsPaneTexts::loggingExplanation()), logSection));
    auto* usageRow = new QHBoxLayout;
    usage_ = secondaryLabel({}, logSection);
    usage_->setObjectName("usageLine");
    usageRow->addWidget(usage_, 1);
    reveal_ = paneButton("Show in File Manager", "revealLogs", logSection);
    delete_ = paneButton("Delete Logs", "deleteLogs", logSection);
    usageRow->addWidget(reveal_);
    usageRow->addWidget(delete_);
    logLayout->addLayout(usageRow);
    layout->addWidget(logSection);

    auto* exportSection = new QGroupBox("Export", this);
    auto* exportLayout = new QVBoxLayout(exportSection);
    auto* spanRow = new QHBoxLayout;
    spanRow->addWidget(new QLabel("Include", exportSection));
    span_ = new QComboBox(exportSection);
    span_->setObjectName("span");
    // Each duration becomes one item whose data is the enum's integer value; both refresh and the
    // activated handler convert through that data, never through the item index.
    for (const LogDuration duration : kAllLogDurations) {
        span_->addItem(QString::fromUtf8(title(duration).data(), static_cast<qsizetype>(title(duration).size())),
                       static_cast<int>(duration));
    }
    spanRow->addWidget(span_, 1);
    exportLayout->addLayout(spanRow);
    auto* exportRow = new QHBoxLayout;
    exportRow->addWidget(secondaryLabel(SettingsPaneTexts::exportExplanation, exportSection), 1);
    exportProgress_ = new QProgressBar(exportSection);
    exportProgress_->setObjectName("exportProgress");
    // A 0 to 0 range turns the bar into a busy indicator; refresh shows it only while an export
    // runs.
    exportProgress_->setRange(0, 0);
    exportProgress_->setTextVisible(false);
    exportProgress_->setMaximumWidth(60);
    export_ = new QPushButton("Export Logs\u2026", exportSection);
    export_->setObjectName("exportLogs");
    exportRow->addWidget(exportProgress_);
    exportRow->addWidget(export_);
    exportLayout->addLayout(exportRow);
    exportResult_ = new QLabel(exportSection);
    exportResult_->setObjectName("exportResult");
    exportResult_->setWordWrap(true);
    exportResult_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    exportLayout->addWidget(exportResult_);
    layout->addWidget(exportSection);

    auto* sendSection = new QGroupBox("Send to Support", this);
    auto* sendLayout = new QVBoxLayout(sendSection);
    auto* sendRow = new QHBoxLayout;
    sendRow->addWidget(secondaryLabel(SettingsPaneTexts::sendExplanation, sendSection), 1);
    send_ = new QPushButton("Send Logs\u2026", sendSection);
    send_->setObjectName("sendLogs");
    sendRow->addWidget(send_);
    sendLayout->addLayout(sendRow);
    // The sent line and its copy button share one widget, so refresh shows or hides them together.
    sentRow_ = new QWidget(sendSection);
    auto* sentLayout = new QHBoxLayout(sentRow_);
    sentLayout->setContentsMargins(0, 0, 0, 0);
    sent_ = secondaryLabel({}, sentRow_);
    sent_->setObjectName("sentLine");
    sent_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    copyReference_ = paneButton("Copy Reference", "copyReference", sentRow_);
    sentLayout->addWidget(sent_, 1);
    sentLayout->addWidget(copyReference_);
    sendLayout->addWidget(sentRow_);
    layout->addWidget(sendSection);
    layout->addStretch(1);

    connect(enabled_, &QCheckBox::clicked, this, [this](bool on) {
        logging_.setEnabled(on);
        refresh();  // the switch shows the model's value, never one of its own
    });
    connect(reveal_, &QPushButton::clicked, this, [this] { logging_.revealInFinder(); });
    connect(delete_, &QPushButton::clicked, this, [this] { logging_.deleteLogs(); });
    // activated fires only on a user choice, not on the setCurrentIndex call in refresh, so
    // refresh never writes the duration back to the model.
    connect(span_, &QComboBox::activated, this, [this](int index) {
        logging_.setDuration(static_cast<LogDuration>(span_->itemData(index).toInt()));
    });
    connect(export_, &QPushButton::clicked, this, [this] { logging_.exportLogs(); });
    connect(send_, &QPushButton::clicked, this, &LoggingPane::openSendSheet);
    connect(copyReference_, &QPushButton::clicked, this, [this] {
        // Copies nothing when there is no send result or when copyToClipboard has been cleared.
        if (const auto& result = logging_.sendResult(); result && copyToClipboard) {
            copyToClipboard(QString::fromStdString(result->reference));
        }
    });
    connect(&logging_, &LoggingModel::changed, this, &LoggingPane::refresh);
    refresh();
}

void LoggingPane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Usage is measured again each time the pane appears, and refresh follows straight away so the
    // pane reflects it even without a changed signal.
    logging_.refreshUsage();
    refresh();
}

void LoggingPane::refresh() {
    const auto state = SettingsPaneTexts::loggingPane(logging_, Clock::system()->now());
    enabled_->setChecked(logging_.isEnabled());
    usage_->setText(QString::fromStdString(state.usageLine));
    reveal_->setEnabled(state.canRevealOrDelete);
    delete_->setEnabled(state.canRevealOrDelete);
    // findData returns -1 when no item carries the model's duration, which leaves the box with
    // nothing selected.
    span_->setCurrentIndex(span_->findData(static_cast<int>(logging_.duration())));
    exportProgress_->setVisible(state.exportBusy);
    // While an export is busy the button loses its text and the busy bar beside it shows instead;
    // whether the button is enabled depends only on canExport.
    export_->setText(state.exportBusy ? QString() : QStringLiteral("Export Logs\u2026"));
    export_->setEnabled(state.canExport);
    exportResult_->setVisible(state.exportLine.has_value());
    if (state.exportLine) {
        // The first member says whether the export succeeded; it chooses the prefix mark and, on
        // failure, the fixed error colour. When there is no line, the label is only hidden and
        // keeps its old text.
        const bool ok = state.exportLine->first;
        exportResult_->setText((ok ? QStringLiteral("\u2714 ") : QStringLiteral("\u2716 ")) +
                               QString::fromStdString(state.exportLine->second));
        exportResult_->setStyleSheet(ok ? QString() : QStringLiteral("color: #D70015;"));
    }
    send_->setEnabled(state.canSend);
    sentRow_->setVisible(state.sentLine.has_value());
    if (state.sentLine) sent_->setText(QStringLiteral("\u2714 ") + QString::fromStdString(*state.sentLine));
}

void LoggingPane::openSendSheet() {
    logging_.setSendResult(std::nullopt);  // a new sheet never shows an old outcome
    auto* sheet = new SendLogsSheet(logging_, defaults_, this);
    // The sheet deletes itself when closed.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

}  // namespace tavo
