using System;
using System.Text;
using RarodEngine;
using RarodEngine.SocialPlatforms;
using RarodEngine.SocialPlatforms.GameCenter;
using RarodEngine.SocialPlatforms.Impl;

// What the social platform hands the scripts, as text lines the tests read.
public static class GameCenterProbe
{
    static StringBuilder s_Log = new StringBuilder();
    static ILeaderboard s_Board;

    public static void Log(string line) { s_Log.Append(line).Append('\n'); }

    public static string Take()
    {
        string text = s_Log.ToString();
        s_Log.Length = 0;
        return text;
    }

    static string Image(Texture2D image)
    {
        return image == null ? "none" : image.width + "x" + image.height;
    }

    public static string Profiles(IUserProfile[] profiles)
    {
        StringBuilder text = new StringBuilder();
        text.Append(profiles.Length);
        foreach (IUserProfile p in profiles)
            text.Append(p == null ? " null" : " [" + p.id + " " + p.userName + " " + p.isFriend + " " + Image(p.image) + "]");
        return text.ToString();
    }

    public static string Scores(IScore[] scores)
    {
        StringBuilder text = new StringBuilder();
        text.Append(scores.Length);
        foreach (IScore s in scores)
            text.Append(" [" + s.leaderboardID + " " + s.value + " " + s.userID + " " + s.rank + " " + s.formattedValue + "]");
        return text.ToString();
    }

    public static string LocalUser()
    {
        ILocalUser user = SocialFacade.GetLocalUser();
        return user.authenticated + " " + user.id + " " + user.userName + " " + user.underage + " " + Image(user.image);
    }

    public static void Authenticate()
    {
        SocialFacade.GetLocalUser().StartAuthentication(ok => Log("auth " + ok + " " + LocalUser()));
    }

    public static void LoadFriends()
    {
        SocialFacade.GetLocalUser().LoadFriends(
            ok => Log("friends " + ok + " " + Profiles(SocialFacade.GetLocalUser().friends)));
    }

    public static void FetchUsers(string[] ids)
    {
        SocialFacade.Active.FetchUsers(ids, users => Log("users " + Profiles(users)));
    }

    public static void ReportProgress(string id, double percent)
    {
        SocialFacade.ReportProgress(id, percent, ok => Log("progress " + id + " " + ok));
    }

    public static void ReportProgressThenAgain(string id, double percent, double lower)
    {
        SocialFacade.ReportProgress(id, percent, ok => {
            Log("progress " + id + " " + ok);
            ReportProgress(id, lower);
        });
    }

    public static void FetchAchievements()
    {
        SocialFacade.Active.FetchAchievements(list => {
            StringBuilder text = new StringBuilder("achievements " + list.Length);
            foreach (IAchievement a in list)
                text.Append(" [" + a.id + " " + a.percentCompleted + " " + a.completed + " " + a.hidden + " " +
                            (a.lastReportedDate.Year >= 2020) + "]");
            Log(text.ToString());
        });
    }

    public static void FetchDescriptions()
    {
        SocialFacade.Active.FetchAchievementDescriptions(list => {
            StringBuilder text = new StringBuilder("descriptions " + list.Length);
            foreach (IAchievementDescription d in list)
                text.Append(d == null ? " null" : " [" + d.id + " " + d.title + " " + d.hidden + " " + d.points + " " +
                                                   Image(d.image) + "]");
            Log(text.ToString());
        });
    }

    public static void ReportScore(long value, string board)
    {
        SocialFacade.ReportScore(value, board, ok => Log("score " + value + " " + ok));
    }

    public static void FetchScores(string board)
    {
        SocialFacade.Active.FetchScores(board, scores => Log("scores " + Scores(scores)));
    }

    public static void LoadBoard(string id, string[] filter, int from, int count)
    {
        s_Board = SocialFacade.Active.NewScoreBoard();
        s_Board.id = id;
        s_Board.range = new RarodEngine.SocialPlatforms.Range(from, count);
        if (filter != null)
            s_Board.SetUserFilter(filter);
        s_Board.LoadScores(ok => Log("board " + ok + " " + Board()));
    }

    public static string Board()
    {
        return Scores(s_Board.scores) + " local " + s_Board.localUserScore.value + " " + s_Board.localUserScore.rank +
               " max " + s_Board.maxRange + " title " + (s_Board.title == null ? "null" : s_Board.title);
    }

    public static bool BoardLoading() { return s_Board.loading; }

    public static void Reset()
    {
        GameCenterPlatform.ResetAchievements(ok => Log("reset " + ok));
    }

    public static void OpenViews()
    {
        SocialFacade.Active.OpenAchievementsView();
    }
}

// The social platform in a running player: each step starts when the one
// before it has its answer; the lines tell whether the answer came inside
// the call or in a later frame.
public class GameCenterRunProbe : MonoBehaviour
{
    int m_Step;
    bool m_InCall;
    bool m_Waiting;

    void Say(string text)
    {
        Console.WriteLine("GameCenterRunProbe: " + text);
    }

    void Answer(string text)
    {
        Say(text + (m_InCall ? " at once" : " later"));
        m_Waiting = false;
    }

    void Ask()
    {
        m_Waiting = true;
    }

    void Update()
    {
        if (m_Waiting)
            return;
        m_InCall = true;
        Step();
        m_InCall = false;
    }

    void Step()
    {
        ILocalUser user = SocialFacade.GetLocalUser();
        int run = PlayerPrefs.GetInt("GameCenterRunProbe.runs", 0);
        switch (m_Step++)
        {
        case 0:
            Ask();
            SocialFacade.ReportProgress("probe.first", 10, ok => Answer("progress before sign-in " + ok));
            break;
        case 1:
            Ask();
            SocialFacade.Active.FetchAchievements(list => Answer("achievements before sign-in " + list.Length));
            break;
        case 2:
            Ask();
            user.StartAuthentication(ok => Answer("sign-in " + ok + " " + GameCenterProbe.LocalUser()));
            break;
        case 3:
            if (!user.authenticated)
            {
                Ask();
                user.LoadFriends(ok => Answer("friends " + ok));
                m_Step = 100;
                break;
            }
            Ask();
            user.StartAuthentication(ok => Answer("sign-in again " + ok));
            break;
        case 4:
            if (run > 0)
            {
                m_Step = 20;
                Ask();
                SocialFacade.Active.FetchAchievements(list => {
                    string text = "kept achievements " + list.Length;
                    foreach (IAchievement a in list)
                        text += " " + a.id + "=" + a.percentCompleted;
                    Answer(text);
                });
                break;
            }
            Ask();
            SocialFacade.ReportProgress("probe.first", 60, ok => Answer("progress 60 " + ok));
            break;
        case 5:
            Ask();
            SocialFacade.ReportProgress("probe.first", 50, ok => Answer("progress 50 " + ok));
            break;
        case 6:
            Ask();
            SocialFacade.ReportProgress("probe.done", 100, ok => Answer("progress 100 " + ok));
            break;
        case 7:
            Ask();
            SocialFacade.ReportScore(4294967301L, "probe.board", ok => Answer("score " + ok));
            break;
        case 8:
            Ask();
            SocialFacade.ReportScore(3000000000L, "probe.other", ok => Answer("score " + ok));
            break;
        case 9:
            Ask();
            SocialFacade.Active.FetchScores("probe.board", scores => Answer("top " + GameCenterProbe.Scores(scores)));
            break;
        case 10:
        {
            ILeaderboard board = SocialFacade.Active.NewScoreBoard();
            board.id = "probe.other";
            board.SetUserFilter(new string[] { user.id });
            Ask();
            board.LoadScores(ok => Answer("board " + ok + " loading " + board.loading + " " +
                                          GameCenterProbe.Scores(board.scores) + " local " + board.localUserScore.value +
                                          " max " + board.maxRange + " title " + board.title));
            Say("board loading " + board.loading);
            break;
        }
        case 11:
            Ask();
            user.LoadFriends(ok => Answer("friends " + ok + " " + GameCenterProbe.Profiles(user.friends)));
            break;
        case 12:
            PlayerPrefs.SetInt("GameCenterRunProbe.runs", run + 1);
            Say("done");
            m_Step = 100;
            break;
        case 20:
            Ask();
            GameCenterPlatform.ResetAchievements(ok => Answer("reset " + ok));
            break;
        case 21:
            Ask();
            SocialFacade.ReportProgress("probe.first", 50, ok => Answer("progress after reset " + ok));
            break;
        case 22:
            Say("done");
            m_Step = 100;
            break;
        default:
            m_Step = 100;
            break;
        }
    }
}
