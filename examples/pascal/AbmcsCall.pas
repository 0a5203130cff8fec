{ The payment library's one function for Delphi (2009 and later) and Free Pascal in Delphi
  mode. GBKString converts to and from GBK whatever the system's code page: Free Pascal on
  Linux does that through iconv, which the program brings in with the unit cwstring. }
unit AbmcsCall;

interface

type
  GBKString = type AnsiString(936);

const
{$IFDEF MSWINDOWS}
  AbmcsLibrary = 'tavininterfaceqr.dll';
{$ELSE}
  AbmcsLibrary = 'libtavininterfaceqr.so';
{$ENDIF}

function Abmcs(request: PAnsiChar; response: PAnsiChar): Integer; stdcall;
  external AbmcsLibrary;

function CallAbmcs(const request: string; out response: string): Integer;

implementation

uses
  SysUtils;

function CallAbmcs(const request: string; out response: string): Integer;
var
  req, resp: GBKString;
begin
  req := GBKString(request);
  SetLength(resp, 322);                            { ABMCS_RESPONSE_BUFFER_SIZE }
  Result := Abmcs(PAnsiChar(req), PAnsiChar(resp));
  SetLength(resp, StrLen(PAnsiChar(resp)));        { SysUtils; AnsiStrings from XE4 on }
  response := string(resp);
end;

end.
