using System;
using System.Runtime.CompilerServices;

namespace RarodEngine
{
    public partial class GUI
    {
        static GUISkin s_Skin;

        // The skin controls draw with. Null or a destroyed skin installs the
        // built-in one.
        public static GUISkin skin
        {
            get { return s_Skin; }
            set { SetSkinUnchecked(value); }
        }

        internal static void SetSkinUnchecked(GUISkin value)
        {
            if (!Object.IsAlive(value))
                value = GUIUtility.GetDefaultSkin();
            s_Skin = value;
            if (value != null)
                value.SetAsCurrent();
        }
    }

    public partial class GUIUtility
    {
        // The built-in skin of a slot; only slot 0 holds one.
        internal static GUISkin GetBuiltinSkin(int skinMode)
        {
            return Internal_LoadSkin(skinMode, typeof(GUISkin)) as GUISkin;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern Object Internal_LoadSkin(int skinNo, Type type);
    }

    public partial class GUILayoutUtility
    {
        static GUIStyle s_SpaceStyle;

        // The style of spaces: it never stretches along x.
        public static GUIStyle GetSpaceStyle()
        {
            if (s_SpaceStyle == null)
                s_SpaceStyle = new GUIStyle();
            s_SpaceStyle.stretchWidth = false;
            return s_SpaceStyle;
        }
    }
}
