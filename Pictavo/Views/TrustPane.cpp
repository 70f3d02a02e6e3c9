/*
 * Builds the first-connection pane for a camera: a header with the lock.shield symbol and the
 * camera's name, an explanation of where the camera shows its access information, and the
 * fingerprint itself in a rounded, lightly tinted box. The pane has no buttons or signals of its
 * own.
 */
#include "Pictavo/Views/TrustPane.hpp"

#include "Pictavo/Models/FingerprintText.hpp"

#include "Pictavo/Views/PaneHeader.hpp"
#include "Pictavo/Views/SyncWindowStyle.hpp"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

namespace tavo {

using namespace syncstyle;

TrustPane::TrustPane(const std::string& cameraName, const std::string& fingerprint, QWidget* parent) : QWidget(parent) {
    setObjectName("trustPane");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    // Together with the stretch at the end, this centres the content vertically in the pane.
    column->addStretch(1);

    column->addWidget(new PaneHeader("lock.shield", tr("Verify %1").arg(QString::fromStdString(cameraName)),
                                     tr("This is the first time Pictavo is connecting to this camera."), this));

    auto* explanation = label(tr("The camera presented the fingerprint below. On the camera, open MENU \u2192 Network \u2192 "
                                 "Network Option \u2192 Access Authen. Info and compare. Trust it only if the two match."),
                              TextStyle::body, primaryText(), false, this);
    explanation->setObjectName("trustExplanation");
    explanation->setWordWrap(true);
    column->addWidget(explanation);

    auto* box = new QFrame(this);
    box->setObjectName("fingerprintBox");
    QColor tint = secondaryText();
    // The tint is the secondary text colour at 0.108 opacity; HexArgb keeps that alpha in the
    // style sheet, which a plain name() would drop.
    tint.setAlphaF(0.18 * 0.6);
    box->setStyleSheet(QStringLiteral("#fingerprintBox { background: %1; border-radius: 8px; }").arg(tint.name(QColor::HexArgb)));
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(12, 12, 12, 12);
    // The text shown is what fingerprintAsShownOnCamera returns for the fingerprint; the label
    // wraps and can be selected by mouse or keyboard for copying.
    auto* print = new QLabel(QString::fromStdString(fingerprintAsShownOnCamera(fingerprint)), box);
    print->setObjectName("fingerprint");
    print->setTextFormat(Qt::PlainText);
    print->setFont(monospaced());
    print->setWordWrap(true);
    print->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    print->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    boxLayout->addWidget(print);
    column->addWidget(box);

    column->addStretch(1);
}

}  // namespace tavo
