/*
 * Builds a modal dialog that collects a problem description and an optional reply email and hands
 * them to LoggingModel::send. Typing in the description, the model's changed signal and pressing
 * Send all end in refresh(), which works out the header, character count, failure line, progress
 * bar and button states again from the model and the current text. The email is read from the
 * defaults under kSupportEmailKey when the sheet is built and written back on every keystroke.
 * While the model reports a send in progress, Cancel is disabled and reject() does nothing; a
 * successful completion accepts the dialog.
 */
#include "Pictavo/Views/SendLogsSheet.hpp"

#include "Pictavo/Models/LoggingModel.hpp"
#include "Pictavo/Models/LoggingTexts.hpp"
#include "Pictavo/Models/SettingsPaneTexts.hpp"
#include "Pictavo/Views/CommonWidgets.hpp"
#include "TavoRuntime/UserDefaults.hpp"

#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <nlohmann/json.hpp>

namespace tavo {
SendLogsSheet::SendLogsSheet(LoggingModel& logging, std::shared_ptr<UserDefaults> defaults, QWidget* parent)
    : QDialog(parent), logging_(logging), defaults_(std::move(defaults)) {
    setObjectName("sendLogsSheet");
    setWindowTitle("Send Logs to Support");
    setModal(true);
    setFixedWidth(520);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* headerBox = new QWidget(this);
    auto* headerLayout = new QVBoxLayout(headerBox);
    headerLayout->setContentsMargins(20, 20, 20, 20);
    headerLayout->setSpacing(4);
    auto* title = new QLabel("Send Logs to Support", headerBox);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.25);
    title->setFont(titleFont);
    header_ = secondaryLabel({}, headerBox);
    header_->setObjectName("sendHeader");
    headerLayout->addWidget(title);
    headerLayout->addWidget(header_);
    layout->addWidget(headerBox);
    layout->addWidget(horizontalDivider(this));

    auto* form = new QWidget(this);
    auto* formLayout = new QVBoxLayout(form);
    formLayout->setContentsMargins(20, 12, 20, 12);
    auto* problem = new QGroupBox("Describe the Problem", form);
    auto* problemLayout = new QVBoxLayout(problem);
    description_ = new QPlainTextEdit(problem);
    description_->setObjectName("description");
    description_->setMinimumHeight(110);
    count_ = secondaryLabel({}, problem);
    count_->setObjectName("characterCount");
    problemLayout->addWidget(description_);
    problemLayout->addWidget(count_);
    formLayout->addWidget(problem);

    auto* reply = new QGroupBox("Reply To", form);
    auto* replyLayout = new QVBoxLayout(reply);
    auto* emailRow = new QHBoxLayout;
    emailRow->addWidget(new QLabel("Email", reply));
    email_ = new QLineEdit(reply);
    email_->setObjectName("email");
    email_->setPlaceholderText("optional");
    email_->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    // Pre-fills the field from the stored value; when the key is absent, value_or gives an empty
    // field.
    email_->setText(QString::fromStdString(defaults_->stringForKey(kSupportEmailKey).value_or("")));
    emailRow->addWidget(email_, 1);
    replyLayout->addLayout(emailRow);
    replyLayout->addWidget(
        secondaryLabel("Only used to answer you about this report. Leave it empty to send without one.", reply));
    formLayout->addWidget(reply);
    layout->addWidget(form);
    layout->addWidget(horizontalDivider(this));

    auto* footer = new QWidget(this);
    auto* footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(20, 20, 20, 20);
    failure_ = new QLabel(footer);
    failure_->setObjectName("sendFailure");
    failure_->setWordWrap(true);
    failure_->setStyleSheet("color: #D70015;");
    // The maximum height is three line spacings plus 4 pixels, so a long failure message wraps and
    // is cut at that height instead of making the footer taller.
    failure_->setMaximumHeight(failure_->fontMetrics().lineSpacing() * 3 + 4);
    footerLayout->addWidget(failure_, 1);
    progress_ = new QProgressBar(footer);
    progress_->setObjectName("sendProgress");
    // A range of 0 to 0 makes QProgressBar show a busy indicator with no percentage, since the
    // upload reports no progress here.
    progress_->setRange(0, 0);
    progress_->setMaximumWidth(60);
    progress_->setTextVisible(false);
    footerLayout->addWidget(progress_);
    cancel_ = new QPushButton("Cancel", footer);
    cancel_->setObjectName("cancelButton");
    // Without auto-default, Cancel does not take over the Return key when it has focus; Send stays
    // the default button below.
    cancel_->setAutoDefault(false);
    send_ = new QPushButton("Send", footer);
    send_->setObjectName("sendButton");
    send_->setDefault(true);
    footerLayout->addWidget(cancel_);
    footerLayout->addWidget(send_);
    layout->addWidget(footer);

    connect(description_, &QPlainTextEdit::textChanged, this, &SendLogsSheet::descriptionEdited);
    // Every edit is saved at once, so clearing the field stores an empty string and the next sheet
    // opens with it empty.
    connect(email_, &QLineEdit::textChanged, this, [this](const QString& text) {
        defaults_->set(kSupportEmailKey, text.toStdString());
    });
    connect(cancel_, &QPushButton::clicked, this, &SendLogsSheet::reject);
    connect(send_, &QPushButton::clicked, this, &SendLogsSheet::sendPressed);
    // The model's changed signal keeps progress, failure text and button states in step with an
    // upload that finishes after the press.
    connect(&logging_, &LoggingModel::changed, this, &SendLogsSheet::refresh);
    // Fills the header, count and buttons once before the sheet is first shown.
    refresh();
}

// Truncation counts characters with LoggingTexts rather than the byte length of the UTF-8 string.
// The signal blocker stops setPlainText from re-entering this slot. The cursor is then moved to
// the end because setPlainText puts it back at the start.
void SendLogsSheet::descriptionEdited() {
    const std::string text = description_->toPlainText().toStdString();
    if (LoggingTexts::characterCount(text) > LoggingModel::maximumDescriptionCharacters) {
        const QSignalBlocker blocker(description_);
        description_->setPlainText(QString::fromStdString(
            LoggingTexts::prefixCharacters(text, LoggingModel::maximumDescriptionCharacters)));
        description_->moveCursor(QTextCursor::End);
    }
    // Runs whether or not the text was cut, so the count line and Send's state follow every edit.
    refresh();
}

void SendLogsSheet::refresh() {
    const std::string description = description_->toPlainText().toStdString();
    header_->setText(QString::fromStdString(SettingsPaneTexts::sendSheetHeader(logging_.duration())));
    count_->setText(QString::fromStdString(SettingsPaneTexts::characterCountLine(description)));
    const auto failure = SettingsPaneTexts::sendFailure(logging_.sendResult());
    failure_->setVisible(failure.has_value());
    if (failure) {
        failure_->setText(QStringLiteral("\u2716 ") + QString::fromStdString(*failure));
    }
    progress_->setVisible(logging_.isSending());
    cancel_->setEnabled(!logging_.isSending());
    // canSend decides from the current description and the sending state, so Send is re-evaluated
    // on each keystroke and each model change.
    send_->setEnabled(SettingsPaneTexts::canSend(description, logging_.isSending()));
}

void SendLogsSheet::reject() {
    // QDialog routes Escape and the window's close button through reject(), so these are refused
    // during an upload as well.
    if (logging_.isSending()) return;  // the sheet stays until the upload ends
    QDialog::reject();
}

void SendLogsSheet::sendPressed() {
    // Returns early when refresh has disabled Send, so this path cannot start an upload that
    // canSend refused.
    if (!send_->isEnabled()) return;
    // The QPointer becomes null if the sheet is destroyed before the callback runs, and the
    // callback then skips accept(). On failure the sheet stays open and refresh shows the error.
    const QPointer<SendLogsSheet> self(this);
    logging_.send(description_->toPlainText().toStdString(), email_->text().toStdString(), [self](bool sent) {
        if (self && sent) self->accept();
    });
    // Refreshes straight after the call so the sheet shows whatever state send left the model in,
    // without waiting for changed.
    refresh();
}

}  // namespace tavo
