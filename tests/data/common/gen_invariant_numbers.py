#!/usr/bin/env python3
"""Reference table for the invariant number conversions (_Funkcje).

The expected texts are computed here from the exact decimal value of every input (Python's
`decimal` module), following the written rules of the conversions, so that the C++ code is
checked against an independent implementation; never produce them with the C++ code.

Regenerate (deterministic, fixed seed) from the repository root:

    python3 tests/data/common/gen_invariant_numbers.py > tests/data/common/invariant_numbers.txt

Rules implemented:
  * Every formatting starts from the value's exact decimal expansion rounded to 18 significant
    digits, ties to even. That 18-digit number is then rounded half away from zero at the
    required position. A result of zero is written without a minus sign.
  * General form (InvariantFloatToStr, InvariantFloatToStrExt): 15 significant digits, value
    written as 0.d1d2... x 10^E; fixed notation when -3 <= E <= 15 (trailing zeros dropped, no
    point for integers), else "d.dddE<exp>" with "-" for a negative exponent, no "+", no
    leading zeros. Infinite and not-a-number values: "INF", "-INF", "NAN".
  * Fixed form (InvariantFloatToStrF with P = 15, InvariantFloatToStrFExt with P = 18):
    decimals clamped to 0 .. 18; E taken from the 18-digit number; rounded to
    min(E + decimals, P) significant digits; when the rounded value has more than P integer
    digits, the scientific form above with P digits, its exponent padded with zeros to
    `decimals` digits when decimals <= 4; else "-"?, integer digits or "0", and with
    decimals > 0 a "." and exactly `decimals` digits.
  * RoundToDigits(x, d): d outside -20 .. 20 is an error; s = x * 10^-d and the result s * 10^d
    with both powers taken from a table of doubles (multiplication only, IEEE round to
    nearest); s is rounded to an integer, ties to even, when |s| < 2^63. A finite x whose
    result is not finite is an overflow. FloatToStrRounded(x, n) is
    InvariantFloatToStrF(RoundToDigits(x, -n), n).
  * InvariantStrToFloat: the first "," becomes "."; leading " " skipped; optional sign, digits
    with an optional "." and fraction (at least one digit in all), optional exponent with at
    least one digit; nothing may follow. Empty or malformed text gives 0; a value beyond the
    double range is an overflow error, one below it reads as (signed) zero.

Table lines, fields separated by a tab:
  D  <double hex>  <decimals>  <general>  <fixed>  <RoundToDigits(x,-decimals) hex>  <FloatToStrRounded>
  R  <double hex>  <digit>  <RoundToDigits(x,digit) hex>
  X  <extended hex>  <decimals>  <general ext>  <fixed ext>
  S  <expected double hex>  <text to read, up to the end of the line, "\\t" for a tab>
Doubles are written with float.hex() (or inf, -inf, nan); extended values as "0x<64-bit
integer mantissa in hex>p<binary exponent>". OVERFLOW and INVALID stand for the two errors.
"""

import math
import random
import re
import struct
import sys
from decimal import Decimal, Context, ROUND_HALF_EVEN, ROUND_HALF_UP

EXACT = Context(prec=20000, Emax=999999, Emin=-999999)
TO18 = Context(prec=18, rounding=ROUND_HALF_EVEN, Emax=999999, Emin=-999999)
WORK = Context(prec=100, Emax=999999, Emin=-999999)


def decimal_exponent(d):
    """E such that d = 0.d1d2... x 10^E (d non-zero)."""
    t = d.as_tuple()
    digits = len(t.digits)
    return digits + t.exponent


def round_at(exact, ndigits):
    """exact -> 18 digits (ties even) -> ndigits significant digits (ties away from zero).
    Returns (rounded Decimal, E of the 18-digit number)."""
    d18 = TO18.plus(exact)
    e = decimal_exponent(d18)
    quantum = Decimal(1).scaleb(e - ndigits, WORK)
    return d18.quantize(quantum, rounding=ROUND_HALF_UP, context=WORK), e


def scientific(r, min_exp_digits):
    r = r.normalize(WORK)
    t = r.as_tuple()
    digits = ''.join(map(str, t.digits))
    e = len(digits) + t.exponent - 1
    text = ('-' if t.sign else '') + digits[0]
    if len(digits) > 1:
        text += '.' + digits[1:]
    exp = str(abs(e)).rjust(min_exp_digits, '0')
    return text + 'E' + ('-' if e < 0 else '') + exp


def general(value, exact):
    if math.isnan(value):
        return 'NAN'
    if math.isinf(value):
        return '-INF' if value < 0 else 'INF'
    if exact == 0:
        return '0'
    r, _ = round_at(exact, 15)
    r = r.normalize(WORK)
    e = decimal_exponent(r)
    if -3 <= e <= 15:
        text = format(abs(r), 'f')
        if '.' in text:
            text = text.rstrip('0').rstrip('.')
        return ('-' if r < 0 else '') + text
    return scientific(r, 0)


def fixed(value, exact, decimals, precision):
    if math.isnan(value):
        return 'NAN'
    if math.isinf(value):
        return '-INF' if value < 0 else 'INF'
    decimals = min(max(decimals, 0), 18)
    if exact == 0:
        r = Decimal(0)
    else:
        d18 = TO18.plus(exact)
        e = decimal_exponent(d18)
        r, _ = round_at(exact, min(e + decimals, precision))
    if r != 0 and decimal_exponent(r.normalize(WORK)) > precision:
        return scientific(r, decimals if decimals <= 4 else 0)
    text = format(abs(r), '.%df' % decimals)
    return ('-' if r < 0 else '') + text


POW10 = {k: float('1e%d' % k) for k in range(-20, 21)}


def round_to_digits(x, digit):
    if digit < -20 or digit > 20:
        return 'INVALID'
    s = x * POW10[-digit]
    if abs(s) < 2.0 ** 63:
        s = float(round(s))
    r = s * POW10[digit]
    if math.isfinite(x) and not math.isfinite(r):
        return 'OVERFLOW'
    return r


def hexd(x):
    if math.isnan(x):
        return 'nan'
    if math.isinf(x):
        return '-inf' if x < 0 else 'inf'
    return x.hex()


def exact_double(x):
    return Decimal(x) if math.isfinite(x) else None


NUMBER = re.compile(r' *([+-]?)((?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][+-]?[0-9]+)?)\Z')


def str_to_float(text):
    text = text.replace(',', '.', 1)
    m = NUMBER.match(text)
    if not m:
        return 0.0
    v = float(m.group(2))
    if math.isinf(v):
        return 'OVERFLOW'
    return -v if m.group(1) == '-' else v


# ---- inputs -----------------------------------------------------------------------------

def random_bits_double(rng):
    while True:
        x = struct.unpack('<d', struct.pack('<Q', rng.getrandbits(64)))[0]
        if math.isfinite(x):
            return x


def doubles(rng):
    out = []
    # the edges the rules talk about
    out += [0.0, -0.0, math.inf, -math.inf, math.nan, 0.1, 1 / 3, 2 / 3, 2.5, -2.5, 3.5, 0.5,
            0.125, 0.0001, 0.00001, 0.00005, 1e15, 1e20, -1e20, 1.5e-7, 1234.5, 1234.567,
            999999999999999.0, 999999999999999.9, 1.005, -0.0004, 0.0005, 5e-324,
            sys.float_info.max, sys.float_info.min, 123456789012.345678, 2.0 ** 63,
            2.0 ** 63 - 1024, 1e300, 1.7976931348623157e308]
    for k in range(-25, 25):
        p = float('1e%d' % k)
        out += [p, math.nextafter(p, 0), math.nextafter(p, math.inf), -p]
    # binary-exact ties at every position
    for _ in range(300):
        scale = rng.randint(0, 12)
        m = rng.randint(1, 10 ** rng.randint(1, 15))
        out.append((m + 0.5) / 2 ** rng.randint(0, 3) * (1 if rng.random() < 0.7 else -1)
                   if scale == 0 else (m * 2 + 1) / 2 ** rng.randint(1, 10))
    # coordinates and lengths as they come from files
    for _ in range(600):
        digits = rng.randint(0, 7)
        text = '%d.%0*d' % (rng.randint(0, 10 ** 7), digits, rng.randint(0, 10 ** digits - 1)) \
            if digits else str(rng.randint(0, 10 ** 9))
        out.append(float(text) * (1 if rng.random() < 0.8 else -1))
    # computed values: full 17-digit doubles over a useful range
    for _ in range(800):
        out.append(rng.uniform(-1, 1) * 10 ** rng.uniform(-8, 18))
    # any bit pattern
    for _ in range(300):
        out.append(random_bits_double(rng))
    # values whose 18-digit expansion ends in 500 / 499 just where 15 digits are cut
    found = 0
    while found < 120:
        x = rng.uniform(1, 10) * 10 ** rng.randint(-6, 14)
        s = format(TO18.plus(Decimal(x)), '.17e').split('e')[0].replace('.', '')
        if s[15:18] in ('500', '499', '501') or s[12:18] in ('500000', '499999'):
            out.append(x)
            found += 1
    return out


def extended_values(rng):
    out = []
    # (mantissa with the top bit set, binary exponent): value = m * 2^e
    for v in (1, 3, 5, 10, 100, 1000):
        out.append((v << (63 - v.bit_length() + 1), -(63 - v.bit_length() + 1)))
    for _ in range(900):
        m = rng.getrandbits(63) | (1 << 63)
        e = rng.randint(-130, 60)
        out.append((m, e))
    for _ in range(100):
        m = rng.getrandbits(63) | (1 << 63)
        e = rng.choice([rng.randint(-16000, -1000), rng.randint(1000, 16000)])
        out.append((m, e))
    # exact ties of the 18-digit rounding: small integers plus a binary fraction
    for _ in range(150):
        whole = rng.randint(10 ** 14, 10 ** 17)
        frac_bits = rng.randint(1, 6)
        num = whole * 2 ** frac_bits + rng.randrange(1, 2 ** frac_bits, 2)
        shift = 64 - num.bit_length()
        if shift >= 0:
            out.append((num << shift, -frac_bits - shift))
    return out


def parse_texts(rng):
    out = ['', ' ', '12,5', ' -3.25e2', '+1.5E+3', '1,5,3', '1.5.3', '\t5', '12 ', '1e', '-',
           '.', '.5', '5.', 'abc', 'INF', 'NAN', '0x10', '1e400', '-1e400', '1e-400', '-1e-400',
           '1.7976931348623157e308', '1.7976931348623159e308', '4.9e-324', '2.4703282292062327e-324',
           '2.4703282292062328e-324', '+', '+-1', '1e+', '1e-', ' ,5', '1,', '00012', '0e0',
           '1E1000000000000000000000', '1e-1000000000000000000000', '9' * 320, '0.' + '0' * 400 + '1']
    for _ in range(700):
        x = rng.uniform(-1, 1) * 10 ** rng.uniform(-30, 30)
        text = repr(x)
        style = rng.randint(0, 7)
        if style == 1:
            text = text.replace('.', ',')
        elif style == 2:
            text = ' ' * rng.randint(1, 3) + text
        elif style == 3 and not text.startswith('-'):
            text = '+' + text
        elif style == 4:
            text = '%.*E' % (rng.randint(0, 20), x)
        elif style == 5:
            text = text + rng.choice([' ', 'x', ',', '.', 'e', '\t'])
        elif style == 6:
            text = '%.*f' % (rng.randint(0, 25), x)
        out.append(text)
    # long texts and exact midpoints between neighbouring doubles
    for _ in range(300):
        x = rng.uniform(0, 1) * 10 ** rng.randint(-20, 20)
        mid = (Decimal(x) + Decimal(math.nextafter(x, math.inf))) / 2
        mid = EXACT.plus(mid)
        text = format(mid, 'f') if rng.random() < 0.5 else format(mid, 'E')
        out.append(text)
        out.append(''.join(rng.choice('0123456789') for _ in range(rng.randint(18, 60)))
                   + '.' + ''.join(rng.choice('0123456789') for _ in range(rng.randint(0, 30))))
    return out


def main():
    rng = random.Random(20240611)
    w = sys.stdout.write
    w('# Generated by gen_invariant_numbers.py; do not edit by hand.\n')
    for x in doubles(rng):
        ex = exact_double(x)
        for decimals in (rng.choice([0, 1, 2, 3, 4, 5, 6, 8, 10, 12, 15, 18]),
                         rng.choice([-1, 0, 2, 3, 19, 21, 25])):
            rd = round_to_digits(x, -decimals)
            rd_hex = rd if isinstance(rd, str) else hexd(rd)
            rounded = rd if isinstance(rd, str) else fixed(rd, exact_double(rd), decimals, 15)
            w('D\t%s\t%d\t%s\t%s\t%s\t%s\n' % (hexd(x), decimals, general(x, ex),
                                                fixed(x, ex, decimals, 15), rd_hex, rounded))
        digit = rng.randint(-22, 22)
        r = round_to_digits(x, digit)
        w('R\t%s\t%d\t%s\n' % (hexd(x), digit, r if isinstance(r, str) else hexd(r)))
    for m, e in extended_values(rng):
        for sign in (1, -1) if rng.random() < 0.3 else (1,):
            exact = EXACT.plus(Decimal(m * 5 ** -e).scaleb(e, EXACT)) if e < 0 \
                else Decimal(m * 2 ** e)
            if sign < 0:
                exact = exact.copy_negate()
            decimals = rng.choice([0, 1, 2, 3, 4, 6, 9, 12, 15, 18, 20])
            # value passed only for its NaN/infinity checks: finite here
            w('X\t%s0x%Xp%d\t%d\t%s\t%s\n' % ('-' if sign < 0 else '', m, e, decimals,
                                              general(1.0, exact), fixed(1.0, exact, decimals, 18)))
    for text in parse_texts(rng):
        v = str_to_float(text)
        w('S\t%s\t%s\n' % (v if isinstance(v, str) else hexd(v), text.replace('\t', '\\t')))


if __name__ == '__main__':
    main()
