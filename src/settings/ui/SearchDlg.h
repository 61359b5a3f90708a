#pragma once

#include <functional>
#include <utility>

#include <QDialog>
#include <QString>

class QLineEdit;

// The modeless search window: "Search" keeps only the rows of the active
// view that contain the text, "Clear" lists every rule again, "Cancel" (and
// Esc) clears and hides. The text is kept between openings.
class CSearchDlg : public QDialog
{
    Q_OBJECT
public:
    // What the window does to the rule list of the active child window;
    // each does nothing when no list is active, and an empty one nothing at all.
    struct ListActions
    {
        // Keeps only the rows that contain the text.
        std::function<void(const QString& text)> search;
        // Lists every rule again.
        std::function<void()> clear;

        bool IsSet() const { return search || clear; }
    };

    explicit CSearchDlg(ListActions actions, QWidget* parent = nullptr);

    QString SearchText() const { return m_text; }
    void SetSearchText(const QString& text);
    QLineEdit* Field() const { return m_field; }
    // Shows the window, raised and active, with the focus in the field and its
    // text selected, so typing replaces it and Enter searches.
    void ShowWithFocusInField();
    void SetListActions(ListActions actions) { m_actions = std::move(actions); }

    // The buttons.
    void OnSearch();
    void OnClear();
    void reject() override;

private:
    ListActions m_actions;
    QLineEdit* m_field = nullptr;
    QString m_text;
};

// The search command: creates the one search window on first use and shows
// it with the kept text, the typing in its field. With a parent (the main
// window) it stays above that window, so a click on the list does not bury
// it. The caller records the command's usage event. The window lives until
// DestroySearchDialog (at exit) or until its parent goes.
CSearchDlg* ShowSearchDialog(CSearchDlg::ListActions actions, QWidget* parent = nullptr);
// The search window, or null before the first ShowSearchDialog.
CSearchDlg* SearchDialog();
// Destroys the search window (at exit).
void DestroySearchDialog();
