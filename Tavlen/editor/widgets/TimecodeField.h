#pragma once
// A field that edits a bound time in seconds as "00:01:02,345". Return and losing the focus
// read the typed text: a time it parses is handed to the binding, then the field shows the
// bound value again, so malformed text or a value the binding refused snaps back to the
// current time. While the field has no focus it follows the bound value; while it has the
// focus the typed text stays.
#include <QLineEdit>

#include <functional>

namespace tavlen {

class TimecodeField : public QLineEdit {
    Q_OBJECT
public:
    struct Binding {
        std::function<double()> get;
        std::function<void(double)> set;
    };

    explicit TimecodeField(Binding value, QWidget* parent = nullptr);

    void setBinding(Binding value);
    // Shows the bound value again unless the field is being typed in.
    void refresh();
    // Reads the typed text into the binding and shows the bound value.
    void commit();

    static QString format(double seconds);

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    Binding value_;
};

}  // namespace tavlen
