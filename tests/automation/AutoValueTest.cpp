// The value forms of the automation interface: the standard conversions
// with their rounding and overflow rules, and the reader of number arrays.

#include "AutoValue.h"
#include "Exceptions.h"
#include "Matlabhelper.h"
#include "TestNumbers.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace
{

// Builds a two-dimensional array of doubles that hold 1, 2, 3 and so on in storage order. A single
// row and a single column of five therefore both have to read back as 1 to 5, whatever lower
// bounds are given.
TAutoValue Array2(std::uint32_t rows, std::uint32_t columns, int lower0 = 0, int lower1 = 0)
{
    auto a = std::make_shared<TAutoArray>();
    a->Element = TAutoType::R8;
    a->Dims = 2;
    a->Lower[0] = lower0;
    a->Lower[1] = lower1;
    a->Count[0] = rows;
    a->Count[1] = columns;
    for (std::uint32_t i = 0; i < rows * columns; ++i)
        a->Reals.push_back(i + 1.0);
    return TAutoValue::Array(a);
}

// Builds an array whose elements each carry their own type, for mixed input such as a number
// beside a text.
TAutoValue Items(std::vector<TAutoValue> items, int lower = 0)
{
    auto a = std::make_shared<TAutoArray>();
    a->Element = TAutoType::Variant;
    a->Lower[0] = lower;
    // The count is taken before the move on the next line, which leaves the source vector without
    // a size to rely on.
    a->Count[0] = static_cast<std::uint32_t>(items.size());
    a->Items = std::move(items);
    return TAutoValue::Array(a);
}

} // namespace

// Doubles become 32-bit integers rounded half to even; what no int32 can
// hold is an overflow, never a cast.
TEST(AutoValue, ToI4RoundsHalfToEvenAndRefusesWhatDoesNotFit)
{
    // Out is compared only where Ok is expected, so the 0 in the failing rows is a filler. At the
    // upper limit 2147483647.5 is a tie whose even neighbour, 2147483648, is one too large; at the
    // lower limit -2147483648.5 ties to -2147483648, which still fits. Texts are read as numbers
    // first and then rounded alike, so "6.5" gives 6. An empty value counts as 0, but an empty
    // text is a mismatch.
    const struct {
        TAutoValue In;
        HRESULT Hr;
        std::int32_t Out;
    } cases[] = {
        {TAutoValue::R8(0.5), AutoResult::Ok, 0},
        {TAutoValue::R8(1.5), AutoResult::Ok, 2},
        {TAutoValue::R8(2.5), AutoResult::Ok, 2},
        {TAutoValue::R8(-2.5), AutoResult::Ok, -2},
        {TAutoValue::R8(3.4999), AutoResult::Ok, 3},
        {TAutoValue::R8(2147483647.4), AutoResult::Ok, 2147483647},
        {TAutoValue::R8(2147483647.5), AutoResult::Overflow, 0},
        {TAutoValue::R8(-2147483648.5), AutoResult::Ok, std::numeric_limits<std::int32_t>::min()},
        {TAutoValue::R8(-2147483649.0), AutoResult::Overflow, 0},
        {TAutoValue::R8(std::nan("")), AutoResult::Overflow, 0},
        {TAutoValue::R8(Inf), AutoResult::Overflow, 0},
        {TAutoValue::R8(-Inf), AutoResult::Overflow, 0},
        {TAutoValue::R8(1e300), AutoResult::Overflow, 0},
        {TAutoValue::Text(" 12 "), AutoResult::Ok, 12},
        {TAutoValue::Text("6.5"), AutoResult::Ok, 6},
        {TAutoValue::Text("1e10"), AutoResult::Overflow, 0},
        {TAutoValue::Text("twelve"), AutoResult::TypeMismatch, 0},
        {TAutoValue::Text(""), AutoResult::TypeMismatch, 0},
        {TAutoValue::Bool(true), AutoResult::Ok, 1},
        {TAutoValue(), AutoResult::Ok, 0},
        {TAutoValue::Node(TAutoRef()), AutoResult::TypeMismatch, 0},
        {TAutoValue::Reals({1.0}), AutoResult::TypeMismatch, 0},
    };
    for (const auto &c : cases) {
        std::int32_t out = 0;
        QString shown;
        // The text only labels a failed check, so the result of this conversion is ignored;
        // arrays, for one, have no text form.
        ToText(c.In, shown);
        EXPECT_EQ(ToI4(c.In, out), c.Hr) << shown.toStdString();
        if (c.Hr == AutoResult::Ok) {
            EXPECT_EQ(out, c.Out) << shown.toStdString();
        }
    }
}

// Any non-zero number switches on; a switch read back is 1 or 0.
TEST(AutoValue, SwitchesFromNumbersAndTexts)
{
    // The 0.25 row shows that a switch does not pass through the integer conversion, which would
    // round it to 0 and so to off. Of the texts, "on" is refused although TRUE and false are
    // accepted in either case.
    const struct {
        TAutoValue In;
        HRESULT Hr;
        bool Out;
    } cases[] = {
        {TAutoValue::I4(-1), AutoResult::Ok, true},
        {TAutoValue::I4(1), AutoResult::Ok, true},
        {TAutoValue::I4(2), AutoResult::Ok, true},
        {TAutoValue::I4(0), AutoResult::Ok, false},
        {TAutoValue::R8(0.25), AutoResult::Ok, true},
        {TAutoValue::Text("TRUE"), AutoResult::Ok, true},
        {TAutoValue::Text("false"), AutoResult::Ok, false},
        {TAutoValue::Text("0"), AutoResult::Ok, false},
        {TAutoValue::Text("on"), AutoResult::TypeMismatch, false},
    };
    for (const auto &c : cases) {
        // Starts as the opposite of the expected value, so a conversion that reports Ok without
        // writing its result fails the test.
        bool out = !c.Out;
        EXPECT_EQ(ToBool(c.In, out), c.Hr);
        if (c.Hr == AutoResult::Ok) {
            EXPECT_EQ(out, c.Out);
        }
    }
    // True becomes 1 as a number, not -1, even though -1 also switches on. The 5 would show a
    // result left unwritten.
    double d = 5;
    EXPECT_EQ(ToR8(TAutoValue::Bool(true), d), AutoResult::Ok);
    EXPECT_EQ(d, 1.0);
}

TEST(AutoValue, TextsAndZerosOfTypes)
{
    // A null text reads as the empty text.
    EXPECT_FALSE(TAutoValue::Text(QString()).AsText().isNull());
    QString s;
    // The short form is expected, not the 17 digits that would spell out the stored double.
    EXPECT_EQ(ToText(TAutoValue::R8(0.1), s), AutoResult::Ok);
    EXPECT_EQ(s, "0.1");
    EXPECT_EQ(ToText(TAutoValue::I4(-7), s), AutoResult::Ok);
    EXPECT_EQ(s, "-7");
    EXPECT_EQ(ToText(TAutoValue::Reals({}), s), AutoResult::TypeMismatch);

    EXPECT_EQ(TAutoValue::ZeroOf(TAutoType::I4), TAutoValue::I4(0));
    EXPECT_EQ(TAutoValue::ZeroOf(TAutoType::R8), TAutoValue::R8(0));
    EXPECT_EQ(TAutoValue::ZeroOf(TAutoType::Bool), TAutoValue::Bool(false));
    EXPECT_EQ(TAutoValue::ZeroOf(TAutoType::Text), TAutoValue::Text(""));
    EXPECT_EQ(AutoResult::FromCode(0), static_cast<HRESULT>(0x80040200u));
    // The code is added to the base that code 0 shows: 222 is 0xDE, so 0x80040200 becomes
    // 0x800402DE.
    EXPECT_EQ(AutoResult::FromCode(222), static_cast<HRESULT>(0x800402DEu));
}

// Arrays of numbers: one dimension, or a single row or column of two; the
// elements in index order whatever the lower bounds.
TEST(VariantToDoubleVector, ReadsRowsColumnsAndOneDimension)
{
    // The leftover 9 must vanish: the reader replaces the contents of the vector and does not
    // append to them.
    std::vector<double> v = {9};
    VariantToDoubleVector(TAutoValue::Reals({1, 2, 3, 4, 5}), v);
    EXPECT_EQ(v, (std::vector<double>{1, 2, 3, 4, 5}));
    VariantToDoubleVector(Array2(5, 1, 1, 3), v);
    EXPECT_EQ(v, (std::vector<double>{1, 2, 3, 4, 5}));
    VariantToDoubleVector(Array2(1, 5, -2, 1), v);
    EXPECT_EQ(v, (std::vector<double>{1, 2, 3, 4, 5}));
    // One by one is a row and a column at once, and is accepted as a single number.
    VariantToDoubleVector(Array2(1, 1), v);
    EXPECT_EQ(v, (std::vector<double>{1}));
    // The vector still holds the 1 of the call before, so an empty result proves that an empty
    // array clears it.
    VariantToDoubleVector(TAutoValue::Reals({}), v);
    EXPECT_TRUE(v.empty());
    // Each element is converted by itself: the text gives 2.5 and true gives 1. The lower bound of
    // 7 neither shifts nor skips anything.
    VariantToDoubleVector(
        Items({TAutoValue::I4(3), TAutoValue::Text("2.5"), TAutoValue::Bool(true)}, 7), v);
    EXPECT_EQ(v, (std::vector<double>{3, 2.5, 1}));
}

TEST(VariantToDoubleVector, RefusesOtherShapesAndNonNumbers)
{
    auto three = std::make_shared<TAutoArray>();
    three->Dims = 3;
    // Two by three is neither a single row nor a single column. A lone number is not taken as an
    // array of one, and the text "1,2" is not split into a list.
    const TAutoValue refused[] = {Array2(2, 3), TAutoValue::R8(1.0), TAutoValue(),
                                  TAutoValue::Array(three), TAutoValue::Text("1,2")};
    for (const TAutoValue &value : refused) {
        // Starts with one element, so the check for emptiness after the catch shows that a refusal
        // clears the vector too and leaves no old numbers behind.
        std::vector<double> v = {1};
        try {
            VariantToDoubleVector(value, v);
            ADD_FAILURE() << "accepted";
        } catch (const EAbort &e) {
            EXPECT_EQ(e.Code(), 220);
            EXPECT_EQ(e.Message(), "Parameter error");
        }
        EXPECT_TRUE(v.empty());
    }
    // An element that is no number fails with the conversion's own error,
    // which carries no code.
    std::vector<double> v;
    // The 1 converts and "abc" does not. Handlers are tried in order, so EAbort is named ahead of
    // the general Exception; reaching the empty last handler is the expected outcome.
    try {
        VariantToDoubleVector(Items({TAutoValue::I4(1), TAutoValue::Text("abc")}), v);
        ADD_FAILURE() << "accepted";
    } catch (const EAbort &) {
        ADD_FAILURE() << "an abort";
    } catch (const Exception &) {
    }
}
