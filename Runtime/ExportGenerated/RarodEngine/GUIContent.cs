using System;
using System.Runtime.InteropServices;

namespace RarodEngine
{
    // What a control shows: a text, an image and a tooltip. The native side
    // reads the three fields in this order.
    [StructLayout(LayoutKind.Sequential)]
    [Serializable]
    public class GUIContent
    {
        [SerializeField] string m_Text = "";
        [SerializeField] Texture m_Image;
        [SerializeField] string m_Tooltip = "";

        public static readonly GUIContent none = new GUIContent("");

        // Shared by the controls' text and image forms so that drawing a bare
        // text or image allocates nothing; valid until the next such call.
        static readonly GUIContent s_Text = new GUIContent();
        static readonly GUIContent s_Image = new GUIContent();
        static readonly GUIContent s_TextImage = new GUIContent();

        public GUIContent() { }

        public GUIContent(string text) { m_Text = text; }

        public GUIContent(Texture image) { m_Image = image; }

        public GUIContent(GUIContent src)
        {
            m_Text = src.m_Text;
            m_Image = src.m_Image;
            m_Tooltip = src.m_Tooltip;
        }

        public string text { get { return m_Text; } set { m_Text = value; } }
        public Texture image { get { return m_Image; } }

        public string GetText() { return m_Text; }
        public void SetText(string value) { m_Text = value; }
        public Texture GetImage() { return m_Image; }

        // A control-ID hint: 0 without text.
        internal int HintHash()
        {
            if (string.IsNullOrEmpty(m_Text))
                return 0;
            return unchecked(m_Text.GetHashCode() * 37);
        }

        internal static GUIContent TempText(string text)
        {
            s_Text.m_Text = text;
            return s_Text;
        }

        internal static GUIContent TempImage(Texture image)
        {
            s_Image.m_Image = image;
            return s_Image;
        }

        internal static GUIContent TempTextImage(string text, Texture image)
        {
            s_TextImage.m_Text = text;
            s_TextImage.m_Image = image;
            return s_TextImage;
        }

        internal static GUIContent[] TempTexts(string[] texts)
        {
            GUIContent[] contents = new GUIContent[texts.Length];
            for (int i = 0; i < texts.Length; ++i)
                contents[i] = new GUIContent(texts[i]);
            return contents;
        }

        internal static GUIContent[] TempImages(Texture[] images)
        {
            GUIContent[] contents = new GUIContent[images.Length];
            for (int i = 0; i < images.Length; ++i)
                contents[i] = new GUIContent(images[i]);
            return contents;
        }
    }
}
