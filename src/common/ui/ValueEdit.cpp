/*
 * Keeps a number purely as the edit's text, so digits rounded away by a rewrite are gone. Enter, a
 * new precision and leaving the edit without an OnExit handler each read the text and write it
 * back in uniform form.
 */
#include "ValueEdit.h"

#include "RvxUtils.h"
#include "InvariantNumbers.h"

#include <QKeyEvent>

#include <cmath>

TValEdit::TValEdit(QWidget *aParent) : QLineEdit(aParent) {}

long double TValEdit::Value() const
{
    return LooseStrToFloat(text());
}

void TValEdit::SetValue(long double aValue)
{
    const double v = static_cast<double>(aValue);
    QString s = FPrecision < 0 ? InvariantFloatToStr(v) : FloatToFixedStr(FPrecision, v);
    // At precision 2, 12.5 is formatted as "12.50" and shown as "12,50".
    const int dot = static_cast<int>(s.indexOf(QLatin1Char('.')));
    if (dot >= 0)
        s[dot] = QLatin1Char(',');
    setText(s);
}

void TValEdit::SetPrecision(int aValue)
{
    FPrecision = aValue;
    SetValue(Value());
}

int TValEdit::RoundValue() const
{
    // 2.5 gives 2 and 3.5 gives 4.
    return static_cast<int>(std::nearbyint(static_cast<double>(Value())));
}

void TValEdit::keyPressEvent(QKeyEvent *aEvent)
{
    // Rewritten before the base call, so returnPressed handlers see the tidied text.
    if (aEvent->key() == Qt::Key_Return || aEvent->key() == Qt::Key_Enter)
        SetValue(Value());
    QLineEdit::keyPressEvent(aEvent);
}

void TValEdit::focusOutEvent(QFocusEvent *aEvent)
{
    QLineEdit::focusOutEvent(aEvent);
    if (OnExit)
        OnExit(this);
    else
        SetValue(Value());
}
