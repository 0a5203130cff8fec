// A till in C#: a payment, a query of it and a partial refund, each answer printed by field.
//
//     mcs Till.cs && mono Till.exe          (Linux, Mono)
//     csc /platform:x86 Till.cs && Till.exe  (Windows: the DLL is 32-bit, so is the process)
//
// The library is loaded from the program's folder, and reads mis.ini from its own folder:
// that file names the gateway. On Linux Mono maps "tavininterfaceqr.dll" to
// libtavininterfaceqr.so (it drops ".dll" and adds "lib" and ".so") and looks in the
// program's folder first, so the declaration is the Windows one as it is.
// Exit status: 0 when every step was answered "00", 1 when one was not, 2 when the library
// cannot be loaded.
using System;
using System.Runtime.InteropServices;
using System.Text;

static class Payment
{
    [DllImport("tavininterfaceqr.dll", CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi)]
    static extern int Abmcs([In] byte[] request, [Out] byte[] response);

    public static int Call(string request, out string response)
    {
        Encoding gbk = Encoding.GetEncoding(936);
        byte[] buffer = new byte[322];                              // ABMCS_RESPONSE_BUFFER_SIZE
        int status = Abmcs(gbk.GetBytes(request + "\0"), buffer);
        int end = Array.IndexOf(buffer, (byte)0);
        response = gbk.GetString(buffer, 0, end < 0 ? buffer.Length : end);
        return status;
    }
}

static class Till
{
    static readonly string[] ResponseFields = {
        "response code", "(fixed)", "payment code", "amount (cents)", "reference", "(fixed)",
        "date", "time", "message", "merchant", "terminal"
    };
    const string PaymentCode = "281234567890123456";  // the code the customer's wallet shows
    // Chinese on purpose: the operator goes to the gateway as GBK, which the log shows.
    const string Operator = "收银员01";

    class NotApproved : Exception
    {
        public NotApproved(string message) : base(message) { }
    }

    // Every field ends with '|', the last one too: a field without its '|' does not count.
    static string Request(params string[] fields)
    {
        var text = new StringBuilder();
        foreach (string field in fields) text.Append(field).Append('|');
        return text.ToString();
    }

    static string[] Run(string title, string request)
    {
        string response;
        int status = Payment.Call(request, out response);
        string[] parts = response.Split('|');
        // The response ends with '|': the text after it is no field.
        string[] fields = new string[Math.Max(parts.Length - 1, 0)];
        Array.Copy(parts, fields, fields.Length);
        Console.WriteLine("--- {0}\nrequest : {1}\nreturned: {2}", title, request, status);
        for (int i = 0; i < fields.Length && i < ResponseFields.Length; i++)
            Console.WriteLine("  {0,-15} {1}", ResponseFields[i], fields[i]);
        if (status != 0 || fields.Length == 0 || fields[0] != "00")
            throw new NotApproved(title + ": expected 0 and response code 00");
        return fields;
    }

    static int Main()
    {
        try
        {
            // Fields: type, amount in cents, operator, terminal serial, order number or
            // reference, counter, shop, payment code, channel.
            string[] paid = Run("payment of 12.50", Request("1", "1250", Operator, "", "ORDER0001",
                                                            "C01", "SHOP01", PaymentCode, "1"));
            string reference = paid[4];
            Run("query of that payment", Request("9", "0", Operator, "", reference, "C01"));
            Run("refund of 3.00 of it", Request("5", "300", Operator, "", reference, "C01"));
            return 0;
        }
        catch (NotApproved failure)
        {
            Console.Error.WriteLine("Till: " + failure.Message);
            return 1;
        }
        catch (Exception failure) when (failure is DllNotFoundException ||
                                        failure is EntryPointNotFoundException ||
                                        failure is BadImageFormatException)
        {
            Console.Error.WriteLine("Till: cannot load the library: " + failure.Message);
            return 2;
        }
    }
}
