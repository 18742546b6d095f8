using System.Globalization;

namespace RarodEngine
{
    // Composite formatting for the engine's text forms: always the invariant
    // culture, so that a number reads the same on every device.
    public sealed class TextFormatting
    {
        public static string Format(string format, params object[] args)
        {
            return string.Format(CultureInfo.InvariantCulture, format, args);
        }
    }
}
