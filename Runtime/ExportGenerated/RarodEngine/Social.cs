using System;
using System.Runtime.InteropServices;
using RarodEngine.SocialPlatforms;

namespace RarodEngine
{
    // The scripts' entrance to the social platform.
    public static class SocialFacade
    {
        public static SocialPlatformApi Active
        {
            get { return ActivePlatform.Instance; }
        }

        public static ILocalUser GetLocalUser()
        {
            return Active.GetLocalUser();
        }

        public static void ReportProgress(string achievementID, double progress, Action<bool> callback)
        {
            Active.ReportProgress(achievementID, progress, callback);
        }

        public static void ReportScore(long score, string board, Action<bool> callback)
        {
            Active.ReportScore(score, board, callback);
        }
    }
}

namespace RarodEngine.SocialPlatforms
{
    // Holds the one platform, made on first use.
    internal static class ActivePlatform
    {
        static SocialPlatformApi s_Active;

        internal static SocialPlatformApi Instance
        {
            get
            {
                if (s_Active == null)
                    s_Active = new RarodEngine.SocialPlatforms.GameCenter.GameCenterPlatform();
                return s_Active;
            }
        }
    }

    public enum UserState
    {
        Online = 0,
        OnlineAndAway = 1,
        OnlineAndBusy = 2,
        Offline = 3,
        Playing = 4
    }

    public enum UserScope
    {
        Global = 0,
        FriendsOnly = 1
    }

    public enum TimeScope
    {
        Today = 0,
        Week = 1,
        AllTime = 2
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct Range
    {
        public int from;
        public int count;

        public Range(int fromValue, int valueCount)
        {
            from = fromValue;
            count = valueCount;
        }
    }

    public interface IUserProfile
    {
        string userName { get; }
        string id { get; }
        bool isFriend { get; }
        UserState state { get; }
        Texture2D image { get; }
    }

    public interface ILocalUser : IUserProfile
    {
        void StartAuthentication(Action<bool> callback);
        void LoadFriends(Action<bool> callback);
        IUserProfile[] friends { get; }
        bool authenticated { get; }
        bool underage { get; }
    }

    public interface IAchievement
    {
        void ReportProgress(Action<bool> callback);
        string id { get; set; }
        double percentCompleted { get; set; }
        bool completed { get; }
        bool hidden { get; }
        DateTime lastReportedDate { get; }
    }

    public interface IAchievementDescription
    {
        string id { get; set; }
        string title { get; }
        Texture2D image { get; }
        string achievedDescription { get; }
        string unachievedDescription { get; }
        bool hidden { get; }
        int points { get; }
    }

    public interface IScore
    {
        void ReportScore(Action<bool> callback);
        string leaderboardID { get; set; }
        long value { get; set; }
        DateTime date { get; }
        string formattedValue { get; }
        string userID { get; }
        int rank { get; }
    }

    public interface ILeaderboard
    {
        void SetUserFilter(string[] userIDs);
        void LoadScores(Action<bool> callback);
        bool loading { get; }
        string id { get; set; }
        UserScope userScope { get; set; }
        Range range { get; set; }
        TimeScope timeScope { get; set; }
        IScore localUserScore { get; }
        uint maxRange { get; }
        IScore[] scores { get; }
        string title { get; }
    }

    // What a social platform offers the scripts.
    public interface SocialPlatformApi
    {
        ILocalUser GetLocalUser();
        void FetchUsers(string[] userIDs, Action<IUserProfile[]> callback);
        void ReportProgress(string achievementID, double progress, Action<bool> callback);
        void FetchAchievementDescriptions(Action<IAchievementDescription[]> callback);
        void FetchAchievements(Action<IAchievement[]> callback);
        IAchievement NewAchievement();
        void ReportScore(long score, string board, Action<bool> callback);
        void FetchScores(string leaderboardID, Action<IScore[]> callback);
        ILeaderboard NewScoreBoard();
        void OpenAchievementsView();
        void OpenLeaderboardView();
        void RequestAuthentication(ILocalUser user, Action<bool> callback);
        void FetchFriends(ILocalUser user, Action<bool> callback);
        void FetchScoreBoard(ILeaderboard board, Action<bool> callback);
        bool IsScoreBoardLoading(ILeaderboard board);
    }
}
