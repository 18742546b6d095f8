using RarodEngine;

// The font-size rules: a base size per kind of text, scaled by device class
// and language. Each factor is applied to the current whole size in double
// precision and truncated before the next one.
public class LayoutMetrics : MonoBehaviour
{
    const int Russian = 1, Chinese = 2, Dutch = 3, French = 4, German = 5, Italian = 6,
              Japanese = 7, Korean = 8, Portuguese = 9, Spanish = 10;

    // trunc(size·factor) in double precision; the screens' layouts use it too.
    public static int Times(int size, float factor)
    {
        return (int)((double)size * (double)factor);
    }

    static int Language
    {
        get { return LanguageSelector.language; }
    }

    static bool LanguageIs(params int[] languages)
    {
        int current = Language;
        foreach (int l in languages)
            if (l == current)
                return true;
        return false;
    }

    // The sizes are the retina phone's pixels: doubled on retina tablets and
    // halved on the non-retina phone (as the page tables' shared 3.5-inch
    // column is), whose screen has half the pixels.
    public static int ScaleForDevice(int size)
    {
        if (DeviceTable.tabletRetina)
            return size * 2;
        return DeviceTable.phoneStandard ? Times(size, PageLayout.NonRetinaPhoneScale) : size;
    }

    public static int ScaleForLanguage(int size)
    {
        return LanguageIs(Russian, Chinese, Japanese, Korean) ? Times(size, 0.63f) : size;
    }

    public static int Scaled(int size)
    {
        return ScaleForLanguage(ScaleForDevice(size));
    }

    public static int ButtonCaptionFontSize() { return Scaled(60); }

    public static int PopupButtonFontSize() { return Scaled(55); }

    public static int PopupMessageFontSize()
    {
        int size = Scaled(40);
        return LanguageIs(Portuguese) ? Times(size, 0.8f) : size;
    }

    public static int HudNumberFontSize()
    {
        return LanguageIs(Russian) ? Times(Scaled(65), 0.8f) : ScaleForDevice(65);
    }

    public static int HeadingFontSize() { return Scaled(60); }

    public static int BodyFontSize()
    {
        int size = Scaled(40);
        return LanguageIs(Russian) ? Times(size, 0.9f) : size;
    }

    public static int PageTitleFontSize() { return Scaled(60); }

    public static int ImageTitleFontSize()
    {
        int size = Scaled(37);
        if (LanguageIs(Portuguese, Spanish, French))
            return Times(size, 0.9f);
        if (LanguageIs(Russian))
            return Times(size, 0.75f);
        return size;
    }

    public static int ScanHintFontSize() { return Scaled(34); }

    public static int ResultsTextFontSize()
    {
        int size = ScaleForDevice(65);
        return LanguageIs(Russian, Chinese, Japanese, Korean) ? Times(size, 0.7f) : size;
    }

    public static int GetImageButtonFontSize()
    {
        int size = Scaled(40);
        return LanguageIs(Russian) ? Times(size, 0.8f) : size;
    }

    public static int SequenceButtonFontSize()
    {
        int size = Scaled(68);
        if (LanguageIs(Japanese, Chinese, Korean, Dutch, Italian))
            return Times(size, 0.8f);
        if (LanguageIs(Russian))
            return Times(size, 0.7f);
        return size;
    }

    public static int SequenceHighlightFontSize() { return SequenceButtonFontSize(); }

    public static int MarkerLabelFontSize()
    {
        int size = Scaled(55);
        if (LanguageIs(Russian))
            size = Times(size, 0.7f);
        if (DeviceTable.phoneRetina35 && !LanguageIs(Russian, Chinese, Japanese, Korean))
        {
            size = Times(size, 0.85f);
            if (LanguageIs(French))
                size = Times(size, 0.8f);
        }
        return size;
    }

    public static int PageTextLargeFontSize()
    {
        int size = Scaled(55);
        if (DeviceTable.isPhone && !LanguageIs(Chinese, Japanese, Korean))
            size = Times(size, 0.8f);
        if (LanguageIs(Russian))
            size = Times(size, 0.9f);
        return size;
    }

    public static int PageTextFontSize()
    {
        int size = Scaled(55);
        return LanguageIs(Russian) ? Times(size, 0.85f) : size;
    }

    public static int PlayPageTextFontSize()
    {
        int size = PageTextFontSize();
        if (LanguageIs(Italian, Portuguese, German, Spanish, French, Dutch, Japanese))
            size = Times(size, 0.7f);
        if (DeviceTable.isPhone && LanguageIs(Russian))
            size = Times(size, 0.8f);
        return size;
    }

    public static int SmallTextFontSize()
    {
        int size = Scaled(55);
        if (LanguageIs(Japanese, Korean))
            return Times(size, 0.7f);
        if (LanguageIs(Russian, German))
            return Times(size, 0.85f);
        return size;
    }

    public static int ChoiceButtonFontSize()
    {
        int size = Scaled(65);
        if (LanguageIs(Spanish))
            return Times(size, 0.6f);
        if (LanguageIs(Russian))
            return Times(size, 0.75f);
        return size;
    }
}
