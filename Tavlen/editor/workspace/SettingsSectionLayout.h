#pragma once
// The shape every section of the Settings window shares, the application's own and the cloud
// account's: a bold heading over one framed group, and the smaller secondary captions inside it.
class QFrame;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace tavlen {

struct SettingsSectionLayout {
    QVBoxLayout* page = nullptr;    // the section's own column; the heading is in it already
    QFrame* group = nullptr;        // the framed group, not yet added to `page`
    QVBoxLayout* column = nullptr;  // the group's column

    static SettingsSectionLayout make(QWidget* section, QLabel* heading);
    // A wrapping caption in the secondary text colour, a little smaller than the body text.
    static void caption(QLabel* label);
};

}  // namespace tavlen
