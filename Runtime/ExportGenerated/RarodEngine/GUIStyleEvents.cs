namespace RarodEngine
{
    public sealed partial class GUISkin
    {
        static string CurrentEventTypeName() { return "(event types come with the managed events)"; }
    }
}
namespace RarodEngine
{
    public partial class GUILayoutContainer
    {
        static string CurrentEventTypeName() { return "(event types come with the managed events)"; }
        static string CurrentRawEventTypeName() { return "(event types come with the managed events)"; }
    }
}
