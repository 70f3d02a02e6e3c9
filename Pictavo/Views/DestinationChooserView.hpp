#pragma once

// The one control through which the user chooses where imported photos go:
// the destination kinds as radio buttons, a sentence on the one in force,
// whether Pictavo may write there, and the one action that fixes what is
// missing. Embedded by the Welcome window, the Settings window's Destination
// pane (with its label) and the Sync window's destination step (without).
//
// Holds no state: it shows DestinationChooserContent of the model and calls
// the model for every action. It refreshes the model whenever the
// application becomes active (a permission may have changed meanwhile), not
// when first shown; the embedding view does that.

#include "Pictavo/Models/DestinationChooserContent.hpp"

#include <QWidget>

#include <optional>

class QButtonGroup;
class QLabel;
class QVBoxLayout;

namespace tavo {

class DestinationModel;
struct ViewEnvironment;

class DestinationChooserView : public QWidget {
    Q_OBJECT

public:
    DestinationChooserView(DestinationModel& model, bool showsLabel, QWidget* parent = nullptr);
    // Reads the destination model from the environment (which must hold one).
    DestinationChooserView(const ViewEnvironment& env, bool showsLabel, QWidget* parent = nullptr);

    bool showsLabel() const { return showsLabel_; }

public slots:
    // The application came to the front again.
    void applicationBecameActive();

private:
    void showModel();
    void rebuildRadios(const DestinationChooserContent& content);
    void rebuildSection(const DestinationChooserContent& content);
    QWidget* makeButton(const DestinationChooserContent::Button& button, bool small);
    QWidget* makeLabel(const DestinationChooserContent::Label& label, const char* objectName);
    void perform(DestinationChooserContent::Action action);

    DestinationModel& model_;
    bool showsLabel_;
    std::optional<DestinationChooserContent> shown_;

    QLabel* groupLabel_ = nullptr;
    QWidget* radios_ = nullptr;
    QVBoxLayout* radiosLayout_ = nullptr;
    QButtonGroup* radioGroup_ = nullptr;
    QWidget* section_ = nullptr;
    QWidget* error_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
};

}  // namespace tavo
