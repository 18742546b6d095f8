using System;

namespace RarodEngine
{
    // One size constraint a script gives a laid-out control. The value is a
    // boxed float for the size kinds and a boxed int for stretches and gaps.
    public sealed class GUILayoutSizeOption
    {
        public enum Kind
        {
            WidthFixed = 0,
            HeightFixed = 1,
            WidthAtLeast = 2,
            WidthAtMost = 3,
            HeightAtLeast = 4,
            HeightAtMost = 5,
            WidthStretch = 6,
            HeightStretch = 7,
            ItemGap = 13
        }

        internal Kind kind;
        internal object value;

        public GUILayoutSizeOption(Kind kind, object value)
        {
            this.kind = kind;
            this.value = value;
        }
    }

    public partial class GUILayoutControls
    {
        public static GUILayoutSizeOption FixedWidth(float width)
        {
            return new GUILayoutSizeOption(GUILayoutSizeOption.Kind.WidthFixed, width);
        }

        public static GUILayoutSizeOption FixedHeight(float height)
        {
            return new GUILayoutSizeOption(GUILayoutSizeOption.Kind.HeightFixed, height);
        }

        public static GUILayoutSizeOption ExpandWidth(bool expand)
        {
            return new GUILayoutSizeOption(GUILayoutSizeOption.Kind.WidthStretch, expand ? 1 : 0);
        }

        public static GUILayoutSizeOption ExpandHeight(bool expand)
        {
            return new GUILayoutSizeOption(GUILayoutSizeOption.Kind.HeightStretch, expand ? 1 : 0);
        }
    }
}
