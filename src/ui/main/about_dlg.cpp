/*
 * Builds the modal About box from its dialog template, making the labels for unnumbered controls
 * itself, and closes it as accepted on OK.
 */
#include "ui/main/about_dlg.h"

#include <QLabel>
#include <QPushButton>

#include "platform/ui/dialog_builder.h"
#include "res/app_icon.h"
#include "res/dialog_resources.h"
#include "res/resource_ids.h"

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    platform::ui::DialogBuilder(res::dialogTemplate(res::IDD_ABOUTBOX))
        .replaceControl(res::IDC_STATIC,
                        [](QWidget* host, const platform::ui::ControlTemplate& c) {
                            auto* label = new QLabel(host);
                            // Static texts share number -1 with the icon, so only the kind tells
                            // them apart.
                            if (c.kind == platform::ui::ControlKind::StaticIcon)
                                label->setPixmap(res::applicationIcon().pixmap(32, 32));
                            return label;
                        })
        .build(this);
    setModal(true);
    // Must follow build(), which creates the button looked up here.
    connect(platform::ui::controlById<QPushButton>(this, res::IDOK), &QPushButton::clicked, this,
            &QDialog::accept);
}
