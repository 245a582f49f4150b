/*
 * Sets a control's text according to its exact class and shows plain messages through the shared
 * message dialog.
 */
#include "FormHelpers.h"

#include "StdMessageDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QToolButton>

#include <typeinfo>

void SetControlCaption(QWidget *Control, const QString &Text)
{
    if (!Control)
        return;
    // typeid of the dereferenced pointer gives the run-time class, so unlike qobject_cast it does
    // not match derived classes. The null check has to come first, because typeid throws
    // std::bad_typeid on a dereferenced null pointer.
    const std::type_info &type = typeid(*Control);
    if (type == typeid(QLabel))
        static_cast<QLabel *>(Control)->setText(Text);
    else if (type == typeid(QCheckBox))
        static_cast<QCheckBox *>(Control)->setText(Text);
    else if (type == typeid(QPushButton))
        static_cast<QPushButton *>(Control)->setText(Text);
    else if (type == typeid(QToolButton))
        static_cast<QToolButton *>(Control)->setText(Text);
    else if (type == typeid(QPlainTextEdit))
        static_cast<QPlainTextEdit *>(Control)->setPlainText(Text);
    else if (type == typeid(QTextEdit))
        static_cast<QTextEdit *>(Control)->setPlainText(Text);
}

void ShowPlainMessage(const QString &Text)
{
    ShowVmMessageDialog(Text, TMsgDlgType::mtCustom, mbOK, 0);
}
